// The desktop stand-in for the console's controls, against SDL's real event
// queue on the dummy video driver. The event filter is called as SDL calls
// it, with a key event of the kind SDL makes of a key going down or up.

#include "input/input.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The console's buttons by joystick button number, as the README names them.
const char* const BUTTON_NAMES[] = {"Up",         "Up-Left", "Left",     "Down-Left", "Down",
                                    "Down-Right", "Right",   "Up-Right", "exit"};

class DesktopControls : public ::testing::Test {
  protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        start_platform();
        filter = SDL_GetEventFilter();
        ASSERT_NE(filter, nullptr) << "no event filter set";
    }
    void TearDown() override { SDL_Quit(); }

    // What the filter lets into the queue for `event`, in words.
    std::string filtered(SDL_Event event)
    {
        if (!filter(&event))
            return "dropped";
        if (event.type != SDL_JOYBUTTONDOWN && event.type != SDL_JOYBUTTONUP)
            return "event of type " + std::to_string(event.type);
        const bool down = event.type == SDL_JOYBUTTONDOWN;
        std::string words = "joystick " + std::to_string(event.jbutton.which) + " ";
        words += event.jbutton.button <= BTN_EXIT ? BUTTON_NAMES[event.jbutton.button]
                                                  : std::to_string(event.jbutton.button);
        words += down ? " down" : " up";
        if (event.jbutton.state != (down ? SDL_PRESSED : SDL_RELEASED))
            words += " with the other state";
        return words;
    }

    SDL_EventFilter filter = nullptr;
};

SDL_Event key_event(Uint8 type, SDLKey key)
{
    SDL_Event event = {};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event button_event(Uint8 type, Uint8 button)
{
    SDL_Event event = {};
    event.jbutton.type = type;
    event.jbutton.which = 0;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

struct Key {
    const char* key;
    SDLKey sym;
};

struct Binding {
    const char* key;
    SDLKey sym;
    const char* button;
};

TEST_F(DesktopControls, EveryKeyOfTheReadmeTablePressesItsButton)
{
    const Binding bindings[] = {
        {"W", SDLK_w, "Up"},
        {"keypad 8", SDLK_KP8, "Up"},
        {"up arrow", SDLK_UP, "Up"},
        {"Q", SDLK_q, "Up-Left"},
        {"keypad 7", SDLK_KP7, "Up-Left"},
        {"A", SDLK_a, "Left"},
        {"keypad 4", SDLK_KP4, "Left"},
        {"left arrow", SDLK_LEFT, "Left"},
        {"Z", SDLK_z, "Down-Left"},
        {"keypad 1", SDLK_KP1, "Down-Left"},
        {"X", SDLK_x, "Down"},
        {"keypad 2", SDLK_KP2, "Down"},
        {"down arrow", SDLK_DOWN, "Down"},
        {"C", SDLK_c, "Down-Right"},
        {"keypad 3", SDLK_KP3, "Down-Right"},
        {"D", SDLK_d, "Right"},
        {"keypad 6", SDLK_KP6, "Right"},
        {"right arrow", SDLK_RIGHT, "Right"},
        {"E", SDLK_e, "Up-Right"},
        {"keypad 9", SDLK_KP9, "Up-Right"},
        {"Escape", SDLK_ESCAPE, "exit"},
    };
    for (const Binding& b : bindings) {
        EXPECT_EQ(filtered(key_event(SDL_KEYDOWN, b.sym)),
                  std::string("joystick 0 ") + b.button + " down")
            << b.key << " pressed";
        EXPECT_EQ(filtered(key_event(SDL_KEYUP, b.sym)),
                  std::string("joystick 0 ") + b.button + " up")
            << b.key << " released";
    }
}

TEST_F(DesktopControls, UnboundKeysPressNothing)
{
    const Key unbound[] = {
        {"S", SDLK_s},
        {"keypad 5", SDLK_KP5},
        {"space", SDLK_SPACE},
        {"Return", SDLK_RETURN},
    };
    for (const Key& b : unbound) {
        EXPECT_EQ(filtered(key_event(SDL_KEYDOWN, b.sym)), "dropped") << b.key << " pressed";
        EXPECT_EQ(filtered(key_event(SDL_KEYUP, b.sym)), "dropped") << b.key << " released";
    }
}

TEST_F(DesktopControls, JoystickButtonEventsPassUnchanged)
{
    // No joystick is open here: the events stand for a joystick with buttons
    // alone, like the console's.
    EXPECT_EQ(filtered(button_event(SDL_JOYBUTTONDOWN, BTN_UP)), "joystick 0 Up down");
    EXPECT_EQ(filtered(button_event(SDL_JOYBUTTONUP, BTN_DOWN_RIGHT)), "joystick 0 Down-Right up");
    EXPECT_EQ(filtered(button_event(SDL_JOYBUTTONDOWN, BTN_EXIT)), "joystick 0 exit down");
}

// What the queue holds, in words, as filtered() puts one event.
std::string queued_buttons()
{
    std::string words;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
        if (!words.empty())
            words += ", ";
        const bool down = event.type == SDL_JOYBUTTONDOWN;
        if (!down && event.type != SDL_JOYBUTTONUP)
            words += "event of type " + std::to_string(event.type);
        else
            words += std::string(BUTTON_NAMES[event.jbutton.button]) + (down ? " down" : " up");
    }
    return words.empty() ? "nothing" : words;
}

const unsigned UP = 1u << BTN_UP;
const unsigned LEFT = 1u << BTN_LEFT;
const unsigned EXIT = 1u << BTN_EXIT;

struct SourceStep {
    const char* what;
    ContactSource source;
    unsigned contacts;
    const char* queued;
};

TEST_F(DesktopControls, OtherSourcesCombineWithEachOtherAndWithTheKeys)
{
    const SourceStep steps[] = {
        {"replay holds Up and Left", SOURCE_REPLAY, UP | LEFT, "Up down, Left down"},
        {"touch holds Left and exit", SOURCE_TOUCH, LEFT | EXIT, "exit down"},
        {"replay lets go", SOURCE_REPLAY, 0, "Up up"},
        {"touch holds Up alone", SOURCE_TOUCH, UP, "Up down, Left up, exit up"},
        {"touch the same again", SOURCE_TOUCH, UP, "nothing"},
    };
    for (const SourceStep& step : steps) {
        hold_contacts(step.source, step.contacts);
        EXPECT_EQ(queued_buttons(), step.queued) << step.what;
    }
    // W is Up's key: Up stays held by touch until both have let go.
    EXPECT_EQ(filtered(key_event(SDL_KEYDOWN, SDLK_w)), "dropped");
    hold_contacts(SOURCE_TOUCH, 0);
    EXPECT_EQ(queued_buttons(), "nothing") << "touch lets go while W is down";
    EXPECT_EQ(filtered(key_event(SDL_KEYUP, SDLK_w)), "joystick 0 Up up");
}

struct Pending {
    const char* what;
    Uint8 type;
    int32_t exit_held;
};

TEST(DesktopPlatform, OnlyAQuitPendingWhenTheFilterIsSetPressesTheExitButton)
{
    // SDL's signal handlers are in place before the event filter can be:
    // a SIGTERM in between leaves a plain SDL_QUIT in the queue.
    const Pending cases[] = {
        {"quit", SDL_QUIT, 1},
        {"user event", SDL_USEREVENT, 0},
        {"window activation", SDL_ACTIVEEVENT, 0},
    };
    for (const Pending& c : cases) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Event pending = {};
        pending.type = c.type;
        ASSERT_EQ(SDL_PushEvent(&pending), 0);

        start_platform();
        clear_stick_state();
        poll_input();
        EXPECT_EQ(stick_state.exit_held, c.exit_held) << c.what << " pending";
        SDL_Quit();
    }
}

TEST(DesktopPlatform, WriteToAClosedConnectionFailsInsteadOfEndingTheProgram)
{
    // As a write to a lost X server does: the program lives on to report it.
    prepare_platform();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

TEST(DesktopPlatform, ProgramStartedAfterwardsIsEndedBySigpipeAsUsual)
{
    // The menu program that the hand-off starts gets the default back.
    prepare_platform();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", "kill -PIPE $$", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

} // namespace
