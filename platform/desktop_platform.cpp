#include "platform/platform.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

const bool JOYSTICK_REQUIRED = false;

namespace {

struct Setting {
    const char* name;
    const char* value;
};

// sdl12-compat (SDL 1.2 over SDL 2) scales the window by these; SDL 1.2
// itself knows neither, and the video mode stays 320x240 on both. The window
// is twice the console's screen, with sharp pixels, unless the user has set
// either variable.
const Setting WINDOW_SCALING[] = {
    {"SDL12COMPAT_WINDOW_SCALING", "2"},
    {"SDL12COMPAT_SCALE_METHOD", "nearest"},
};
const int SETTING_COUNT = sizeof WINDOW_SCALING / sizeof WINDOW_SCALING[0];

// Xlib calls this when the connection to the X server breaks. Its own handler
// exits, and exit runs SDL_Quit, which on SDL 2 then waits forever for its
// window to be unmapped; pressing the exit button instead would present one
// more frame, which on SDL 2 over Mesa can crash. So the program ends here,
// with the status Xlib gives a lost connection. SDL 1.2's own handler, set
// when SDL starts, passes the error on to this one.
int end_on_lost_display(Display* display)
{
    std::fprintf(stderr, "stickscope: lost the X display %s\n", DisplayString(display));
    _exit(EXIT_FAILURE);
}

// A write to a lost X server raises SIGPIPE, whose default would end the
// program before Xlib could report the loss; caught, it lets the write fail
// instead, and Xlib calls end_on_lost_display. Caught rather than ignored, it
// is back to its default in the menu program that the hand-off starts.
void let_writes_fail(int) {}

} // namespace

void take_options(int, char*[]) {}

void prepare_platform()
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        setenv(WINDOW_SCALING[i].name, WINDOW_SCALING[i].value, 0);
    XSetIOErrorHandler(end_on_lost_display);
    std::signal(SIGPIPE, let_writes_fail);
}

void start_platform()
{
    SDL_WM_SetCaption("stickscope", "stickscope");
    start_controls();
}

void frame_begins(uint32_t) {}

void frame_computed() {}
