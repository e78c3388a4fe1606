#include "platform/platform.h"

#include "input/input.h"

#include <SDL.h>
#include <emscripten.h>

// The page's keyboard, the Gamepad API's first pad and the page's touch
// stick stand in for the console's controls; the program runs without a pad.
const bool JOYSTICK_REQUIRED = false;

void take_options(int, char*[]) {}

void prepare_platform() {}

void start_platform()
{
    SDL_WM_SetCaption("stickscope", "stickscope");
    start_controls();
}

void frame_begins(uint32_t) {}

void frame_computed() {}

// What the touch stick's script (web/touch.js) calls. They only compute or
// queue events, never wait, so the page may call them while the frame loop
// sleeps inside the clock.
extern "C" {

// The contacts a finger closes at x, y from the stick's centre, in SDL's
// axis range: as a pad's stick at the same axis values.
EMSCRIPTEN_KEEPALIVE unsigned web_touch_contacts(int x, int y)
{
    return stick_contacts(x, y);
}

// The exit button's bit in the masks web_hold_touch takes.
EMSCRIPTEN_KEEPALIVE unsigned web_exit_contact()
{
    return 1u << BTN_EXIT;
}

// What the touch stick holds now, the exit button included.
EMSCRIPTEN_KEEPALIVE void web_hold_touch(unsigned contacts)
{
    hold_contacts(SOURCE_TOUCH, contacts);
}
}
