#include "platform/platform.h"

#include <SDL.h>

// The page's keyboard and the Gamepad API's first pad stand in for the
// console's controls; the program runs without a pad.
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
