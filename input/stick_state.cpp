/*
 * Keeps held buttons as 0 or 1, found by number through member pointers.
 */
#include "input/input.h"

StickState stick_state;

// The order must match StickButton's numbers.
int32_t StickState::*const BUTTON_FIELDS[BTN_EXIT + 1] = {
    &StickState::up,        &StickState::up_left,  &StickState::left,
    &StickState::down_left, &StickState::down,     &StickState::down_right,
    &StickState::right,     &StickState::up_right, &StickState::exit_held,
};

namespace {

void set_button(unsigned char button, int32_t held)
{
    // Button 9 or above would index past the table.
    if (button > BTN_EXIT)
        return;
    stick_state.*BUTTON_FIELDS[button] = held;
}

} // namespace

void clear_stick_state()
{
    // Value-initialization zeroes quit_requested too.
    stick_state = StickState();
}

void press_button(unsigned char button)
{
    set_button(button, 1);
}

void release_button(unsigned char button)
{
    set_button(button, 0);
}
