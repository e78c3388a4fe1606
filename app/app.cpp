#include "app/app.h"

#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "schemes/schemes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Test builds start a stand-in menu program instead.
#ifndef STICKSCOPE_MENU_DIR
#define STICKSCOPE_MENU_DIR "/usr/gp2x"
#endif
#ifndef STICKSCOPE_MENU_PROGRAM
#define STICKSCOPE_MENU_PROGRAM "/usr/gp2x/gp2xmenu"
#endif

const char* const MENU_DIR = STICKSCOPE_MENU_DIR;
const char* const MENU_PROGRAM = STICKSCOPE_MENU_PROGRAM;

SDL_Surface* screen;
SDL_Joystick* joystick;
Uint32 last_frame_ticks;

namespace {

const Uint32 VIDEO_FLAGS = SDL_SWSURFACE;
const int JOYSTICK_INDEX = 0;

// Releases what start-up acquired and gives the console back to its menu;
// the exit status 1 is seen only when that hand-off fails.
void abandon_start_up()
{
    app_shutdown();
    end_platform();
    hand_off();
    std::exit(EXIT_FAILURE);
}

// Reports, on one line, what failed (a printf format) and SDL's reason.
void fail_start_up(const char* what, ...)
{
    std::va_list args;
    va_start(args, what);
    std::fputs("stickscope: ", stderr);
    std::vfprintf(stderr, what, args);
    std::fprintf(stderr, ": %s\n", SDL_GetError());
    va_end(args);
    abandon_start_up();
}

} // namespace

void app_init()
{
    std::atexit(SDL_Quit);
    prepare_platform();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0)
        fail_start_up("cannot start SDL");
    start_platform();
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, VIDEO_FLAGS);
    if (!screen)
        fail_start_up("cannot set the %dx%d %d-bit video mode", SCREEN_WIDTH, SCREEN_HEIGHT,
                      SCREEN_BPP);
    joystick = SDL_JoystickOpen(JOYSTICK_INDEX);
    if (!joystick && JOYSTICK_REQUIRED)
        fail_start_up("cannot open joystick %d", JOYSTICK_INDEX);
    if (!load_images(screen))
        abandon_start_up();
}

bool frame_due(Uint32 now, Uint32 last)
{
    return now - last > FRAME_WAIT_MS;
}

// Busy-waits on the clock between frames, testing for the quit request
// before every reading; the pace is measured from the end of each frame.
void run_frame_loop()
{
    while (!stick_state.quit_requested) {
        const Uint32 now = SDL_GetTicks();
        if (!frame_due(now, last_frame_ticks))
            continue;
        frame_begins(now);
        poll_input();
        compute_panels();
        frame_computed();
        draw_panels(screen);
        last_frame_ticks = SDL_GetTicks();
    }
}

void app_shutdown()
{
    release_images();
    if (joystick)
        SDL_JoystickClose(joystick);
    joystick = NULL;
}

void hand_off()
{
    // The menu is started by its absolute path, so a failed chdir only
    // leaves it in another working directory.
    const int ignored = chdir(MENU_DIR);
    (void)ignored;
    execl(MENU_PROGRAM, MENU_PROGRAM, static_cast<char*>(NULL));
}
