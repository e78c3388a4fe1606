// The desktop stand-in for the console's controls, against SDL's real event
// queue on the dummy video driver.

#include "input/input.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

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
