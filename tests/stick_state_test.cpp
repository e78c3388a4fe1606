// The record of held buttons, without SDL: what each press and release sets.

#include "input/input.h"
#include "stick_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every case shares the global stick_state, so it is cleared before each press. Comparing all ten
// fields, not just the expected one, also catches a press or release that touches a neighbour.
TEST(StickState, EachButtonSetsOnlyItsOwnField)
{
    // Field index in StickState order for each button, written out by name.
    const struct {
        unsigned char button;
        // Index 9, quit_requested, has no button in this table, so it must stay 0 throughout.
        int field;
    } cases[] = {
        {BTN_UP, 0},         {BTN_UP_LEFT, 1}, {BTN_LEFT, 2},     {BTN_DOWN_LEFT, 3}, {BTN_DOWN, 4},
        {BTN_DOWN_RIGHT, 5}, {BTN_RIGHT, 6},   {BTN_UP_RIGHT, 7}, {BTN_EXIT, 8},
    };
    for (const auto& c : cases) {
        clear_stick_state();
        press_button(c.button);
        std::vector<int32_t> expected(10, 0);
        expected[c.field] = 1;
        EXPECT_EQ(fields(stick_state), expected) << "button " << int(c.button);
        release_button(c.button);
        EXPECT_EQ(fields(stick_state), std::vector<int32_t>(10, 0)) << "button " << int(c.button);
    }
}

TEST(StickState, ButtonsAboveExitAreIgnored)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int button = 9; button <= 255; ++button) {
        clear_stick_state();
        // A field already set shows up an ignored button that wipes the state, which all zeros
        // would hide.
        stick_state.left = 1;
        press_button(static_cast<unsigned char>(button));
        release_button(static_cast<unsigned char>(button));
        std::vector<int32_t> expected(10, 0);
        expected[2] = 1;
        EXPECT_EQ(fields(stick_state), expected) << "button " << button;
    }
}

TEST(StickState, ClearResetsEveryField)
{
    for (unsigned char button = BTN_UP; button <= BTN_EXIT; ++button)
        press_button(button);
    stick_state.quit_requested = 1;
    clear_stick_state();
    EXPECT_EQ(fields(stick_state), std::vector<int32_t>(10, 0));
}

} // namespace
