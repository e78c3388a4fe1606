#ifndef STICKSCOPE_APP_APP_H
#define STICKSCOPE_APP_APP_H

// Start-up, the frame loop, shutdown and the hand-off to the console's menu.

#include <SDL.h>

const int SCREEN_WIDTH = 320;
const int SCREEN_HEIGHT = 240;
const int SCREEN_BPP = 16;

// The console's menu program, which replaces this one at exit.
extern const char* const MENU_DIR;
extern const char* const MENU_PROGRAM;

extern SDL_Surface* screen;
extern SDL_Joystick* joystick;
extern Uint32 last_frame_ticks;

// Starts SDL, the video mode, joystick 0 and the pictures. A failure is
// reported on standard error, and the program then hands off as at exit.
void app_init();

// Whether a frame is due at clock reading `now`, more than FRAME_WAIT_MS
// (input/input.h) after `last`: unsigned 32-bit arithmetic, so the wrap of
// the millisecond clock changes nothing.
bool frame_due(Uint32 now, Uint32 last);

// Runs frames until the exit button has been seen held.
void run_frame_loop();

void app_shutdown();

// Replaces the process with the menu program; returns only if that failed.
void hand_off();

#endif
