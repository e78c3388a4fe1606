#ifndef STICKSCOPE_PLATFORM_PLATFORM_H
#define STICKSCOPE_PLATFORM_PLATFORM_H

// What stands in for the console on this build. The console build uses the
// console's own joystick driver as it is; a desktop build lets the keyboard
// and the window play the console's stick and buttons, as joystick 0's
// button events, so that the rest of the program never sees a key.

#include "session/session.h"

#include <stdint.h>

// Called once by main with its command line, before start-up. The console
// takes no options and ignores it.
void take_options(int argc, char* argv[]);

// Called once, before SDL starts.
void prepare_platform();

// Called once, right after SDL has started.
void start_platform();

// Called in every frame: with the clock reading that made the frame due,
// before the frame reads its input; and once the rules have been applied to
// what it read, before it is drawn.
void frame_begins(uint32_t now);
void frame_computed();

// Called once as the program ends, after app_shutdown and before the
// hand-off, also when start-up failed: a recording is synced and closed
// here. The status the program ends with should the hand-off fail: 0, or 1
// when something was lost on the way (a recording that stopped early).
int end_platform();

// Whether start-up fails without joystick 0: on the console nothing else
// could ever end the program.
extern const bool JOYSTICK_REQUIRED;

// ---- What the platforms share, each written once ----

// The desktop and the browser (platform/controls.cpp): start_platform names
// the window and sets SDL's event filter, which turns the keys, the window's
// close and the process's signals into joystick button events. Joystick 0
// plays the console's stick as it is when it has buttons only; when it has
// axes or hats it is a pad: its stick (axes 0 and 1) and first hat close the
// contacts that stick_contacts and hat_contacts give, its buttons press
// nothing, and keys, stick and hat combine.

// The direction buttons a pad's stick closes at SDL's axis values x and y
// (y growing downwards), as a mask with bit StickButton set for each.
unsigned stick_contacts(int x, int y);

// The direction buttons a pad's hat closes at SDL's hat value (SDL_HAT_*
// bits), as a mask like stick_contacts's.
unsigned hat_contacts(int hat);

// Where contacts come from besides SDL's own events: the page's touch stick,
// and a session played back.
enum ContactSource { SOURCE_TOUCH, SOURCE_REPLAY, SOURCE_COUNT };

// Sets what `source` holds, a mask with bit StickButton set for each button,
// the exit button included, and queues a button event for each button whose
// held state changes, for the next poll_input. Keys, a pad and these combine.
void hold_contacts(ContactSource source, unsigned contacts);

// The desktop and the browser (platform/replay_feed.cpp): a session played
// back as SOURCE_REPLAY. From the next frame on, `session` plays in place of
// any other, taken from the caller (swapped) without a copy.
void replay_session(Session& session);
// In frame_begins, with its clock reading: what the session replayed holds
// then goes to SOURCE_REPLAY. Nothing without a session.
void feed_replay(uint32_t now);
// Whether a session replayed has lines still to come; its last set stays
// held once they have all come.
bool replay_going();
// The session replayed, or an empty one.
const Session& replayed_session();

// The console and the desktop (platform/file_recording.cpp): frame_computed
// records the frame into `recording_file`, which they open or name before
// start-up, and end_platform closes it. Their frame_begins hands its clock
// reading to time_recorded_frame first, for frame_computed's line.
extern Recording recording_file;
void time_recorded_frame(uint32_t now);

#endif
