// poll_input against SDL's real event queue, on the dummy video driver.

#include "input/input.h"
#include "stick_fields.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// SDL is started once for all the tests, and only stick_state is reset between them. The event
// queue is not, so events a test leaves unpolled would reach the next one.
class PollInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Must come before SDL_Init, which picks the video driver; the last argument replaces a
        // value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override { clear_stick_state(); }
};

SDL_Event button_event(Uint8 type, Uint8 button, Uint8 which = 0)
{
    SDL_Event event = {};
    event.type = type;
    event.jbutton.type = type;
    event.jbutton.which = which;
    event.jbutton.button = button;
    // Derived from the type, so the two cannot disagree.
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event press(Uint8 button, Uint8 which = 0)
{
    return button_event(SDL_JOYBUTTONDOWN, button, which);
}

SDL_Event release(Uint8 button)
{
    return button_event(SDL_JOYBUTTONUP, button);
}

// Everything but the type is zero, which is enough for events that poll_input is expected to
// ignore.
SDL_Event of_type(Uint8 type)
{
    SDL_Event event = {};
    event.type = type;
    return event;
}

void push_all(std::initializer_list<SDL_Event> events)
{
    // SDL copies the event into its queue, so pushing the address of the loop's variable is fine.
    for (SDL_Event event : events)
        ASSERT_EQ(SDL_PushEvent(&event), 0);
}

bool queue_empty()
{
    SDL_Event event;
    // Peeking leaves the event in place and does not gather new ones. An error returns -1, which
    // counts as not empty.
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0;
}

struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    StickState expected;
};

TEST_F(PollInput, AppliesEventsInQueueOrder)
{
    StickState none = {};
    StickState left = {};
    left.left = 1;
    StickState exit = {};
    // Pressing exit is expected to set exit_held alone; quit_requested stays 0.
    exit.exit_held = 1;
    StickState up_right = {};
    up_right.up_right = 1;

    // Each case states what is held once the whole queue has been applied. A press followed by a
    // release leaves nothing, the reverse order leaves the button held, and a repeated press still
    // gives 1, not 2. The joystick number makes no difference.
    const std::vector<Case> cases = {
        {"press then release in one call", {press(BTN_LEFT), release(BTN_LEFT)}, none},
        {"release then press in one call", {release(BTN_LEFT), press(BTN_LEFT)}, left},
        {"release of a button not held", {release(BTN_LEFT)}, none},
        {"second press without a release", {press(BTN_LEFT), press(BTN_LEFT)}, left},
        {"exit pressed and released in one call", {press(BTN_EXIT), release(BTN_EXIT)}, none},
        {"exit pressed", {press(BTN_EXIT)}, exit},
        {"buttons above exit", {press(9), press(18), press(200), press(255)}, none},
        {"another joystick's button", {press(BTN_UP_RIGHT, 3)}, up_right},
        {"quit, keyboard, mouse and axis events",
         {of_type(SDL_QUIT), of_type(SDL_KEYDOWN), of_type(SDL_KEYUP), of_type(SDL_MOUSEMOTION),
          of_type(SDL_MOUSEBUTTONDOWN), of_type(SDL_JOYAXISMOTION), of_type(SDL_JOYHATMOTION)},
         none},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each case has to clear what the previous one left
        // held.
        clear_stick_state();
        for (SDL_Event event : c.events)
            ASSERT_EQ(SDL_PushEvent(&event), 0);
        poll_input();
        EXPECT_EQ(fields(stick_state), fields(c.expected)) << c.what;
        // A single call must empty the queue, including the events it ignores.
        EXPECT_TRUE(queue_empty()) << c.what;
    }
}

TEST_F(PollInput, EveryButtonReachesItsOwnField)
{
    // The fields stand in StickButton order.
    for (Uint8 button = BTN_UP; button <= BTN_EXIT; ++button) {
        push_all({press(button)});
        poll_input();
        std::vector<int32_t> expected(10, 0);
        // The button's number is the index of its field, and the other entries stay 0, so a press
        // that lands in the wrong field or in two fields fails.
        expected[button] = 1;
        EXPECT_EQ(fields(stick_state), expected) << "button " << int(button);

        // Releasing must bring every field back to 0, which also gives the next button a clean
        // start.
        push_all({release(button)});
        poll_input();
        EXPECT_EQ(fields(stick_state), std::vector<int32_t>(10, 0)) << "button " << int(button);
    }
}

TEST_F(PollInput, EmptyQueueChangesNothing)
{
    // Set by hand, with no event behind them, so a poll that rebuilt the state from the queue
    // alone would lose them.
    stick_state.down = 1;
    stick_state.quit_requested = 1;
    const std::vector<int32_t> before = fields(stick_state);
    poll_input();
    EXPECT_EQ(fields(stick_state), before);
}

TEST_F(PollInput, ReleasingExitKeepsQuitRequested)
{
    // Both start at 1, so the release has to clear one and leave the other: exit_held follows the
    // button, quit_requested stays once set.
    stick_state.exit_held = 1;
    stick_state.quit_requested = 1;
    push_all({release(BTN_EXIT)});
    poll_input();
    EXPECT_EQ(stick_state.exit_held, 0);
    EXPECT_EQ(stick_state.quit_requested, 1);
}

} // namespace
