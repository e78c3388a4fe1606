// One all-lit draw_panels with the real pictures on SDL's dummy video driver,
// made inside measured_frame, for instruction counters to bracket: callgrind
// here, qemu's instruction trace on ARM. An earlier call lets SDL prepare its
// blitters first, as it does on the first frame of a run.
//
//   one_frame SOURCE_DIR

#include "display/display.h"
#include "schemes/schemes.h"
#include "tests/dummy_screen.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

namespace {

SDL_Surface* screen;

void light_every_cell()
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = panel == PANEL_SIXTEEN_WAY || row >= FIRST_EIGHT_WAY_ROW;
}

} // namespace

// Its name is what the counters look for.
extern "C" __attribute__((noinline)) void measured_frame()
{
    draw_panels(screen);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR\n", argv[0]);
        return 2;
    }
    if (chdir(argv[1]) != 0 || !(screen = open_dummy_screen()) || !load_images(screen)) {
        std::fprintf(stderr, "one_frame: cannot set up: %s\n", SDL_GetError());
        return 1;
    }
    fill_cell_layout();
    light_every_cell();
    draw_panels(screen);
    measured_frame();
    release_images();
    SDL_Quit();
    return 0;
}
