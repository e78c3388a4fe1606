#ifndef STICKSCOPE_INPUT_INPUT_H
#define STICKSCOPE_INPUT_INPUT_H

// Which stick buttons are held, as the joystick's button events last
// reported them. Nothing here asks SDL for a button's current state.

#include <stdint.h>

// Joystick button numbers as SDL's button events carry them. The eight
// directions run counter-clockwise round the stick, starting at Up.
enum StickButton {
    BTN_UP = 0,
    BTN_UP_LEFT = 1,
    BTN_LEFT = 2,
    BTN_DOWN_LEFT = 3,
    BTN_DOWN = 4,
    BTN_DOWN_RIGHT = 5,
    BTN_RIGHT = 6,
    BTN_UP_RIGHT = 7,
    BTN_EXIT = 8
};

// Number of direction buttons on the stick, BTN_UP to BTN_UP_RIGHT.
const int DIRECTION_COUNT = 8;

// The stick is read once a frame, and a frame runs once the clock has moved
// on by more than this many milliseconds since the previous one was
// presented (app/): frames are at least FRAME_WAIT_MS + 1 ms apart.
const uint32_t FRAME_WAIT_MS = 15;

// Every field holds 0 or 1.
struct StickState {
    int32_t up;
    int32_t up_left;
    int32_t left;
    int32_t down_left;
    int32_t down;
    int32_t down_right;
    int32_t right;
    int32_t up_right;
    int32_t exit_held;
    // Set by the direction rules while the exit button is held; never
    // cleared again except by clear_stick_state.
    int32_t quit_requested;
};

extern StickState stick_state;

// The field of stick_state that each button sets, indexed by StickButton.
extern int32_t StickState::*const BUTTON_FIELDS[BTN_EXIT + 1];

void clear_stick_state();

// Buttons above BTN_EXIT are ignored.
void press_button(unsigned char button);
void release_button(unsigned char button);

// Drains SDL's event queue, applying button presses and releases in queue
// order; every other event is dropped.
void poll_input();

#endif
