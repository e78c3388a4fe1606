// The desktop stand-in for the console's controls, against SDL's real event
// queue on the dummy video driver.

#include "input/input.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DesktopPlatform, QuitQueuedWhileSdlStartedPressesTheExitButton)
{
    // SDL's signal handlers are in place before the event filter can be:
    // a SIGTERM in between leaves a plain SDL_QUIT in the queue.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 0);

    start_platform();
    clear_stick_state();
    poll_input();
    EXPECT_EQ(stick_state.exit_held, 1);
    SDL_Quit();
}

} // namespace
