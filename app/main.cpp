/*
 * Reads options, starts up, runs frames, shuts down, then becomes the menu.
 */
#include "app/app.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/platform.h"
#include "schemes/schemes.h"

int main(int argc, char* argv[])
{
    take_options(argc, argv);
    app_init();
    clear_stick_state();
    last_frame_ticks = SDL_GetTicks();
    clear_lit_table();
    fill_cell_layout();
    run_frame_loop();
    app_shutdown();
    // Closes any recording before hand_off replaces the process.
    const int status = end_platform();
    hand_off();
    return status;
}
