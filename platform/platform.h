#ifndef STICKSCOPE_PLATFORM_PLATFORM_H
#define STICKSCOPE_PLATFORM_PLATFORM_H

// What stands in for the console on this build. The console build uses the
// console's own joystick driver as it is; a desktop build lets the keyboard
// and the window play the console's stick and buttons, as joystick 0's
// button events, so that the rest of the program never sees a key.

// Called once, before SDL starts.
void prepare_platform();

// Called once, right after SDL has started.
void start_platform();

// Whether start-up fails without joystick 0: on the console nothing else
// could ever end the program.
extern const bool JOYSTICK_REQUIRED;

// Shared by the platforms that stand in for the console's controls (the
// desktop and the browser): sets SDL's event filter, which turns the keys,
// the window's close and the process's signals into joystick button events.
// Joystick 0 plays the console's stick as it is when it has buttons only;
// when it has axes or hats it is a pad: its stick (axes 0 and 1) and first
// hat close the contacts that stick_contacts and hat_contacts give, its
// buttons press nothing, and keys, stick and hat combine. Called from
// start_platform.
void start_controls();

// The direction buttons a pad's stick closes at SDL's axis values x and y
// (y growing downwards), as a mask with bit StickButton set for each.
unsigned stick_contacts(int x, int y);

// The direction buttons a pad's hat closes at SDL's hat value (SDL_HAT_*
// bits), as a mask like stick_contacts's.
unsigned hat_contacts(int hat);

#endif
