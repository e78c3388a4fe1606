// The time of one all-lit draw_frame (the drawing without its present) with
// the real pictures, the same source built for this machine and for the
// browser, so that make bench can set the page's frame against the native
// one. Prints one line: "draw_frame FASTEST MEDIAN", the nanoseconds of its
// fastest batch and of the median batch, each batch a few milliseconds.
//
//   draw_frame_timer SOURCE_DIR     (the browser build has the pictures inside)

#include "display/display.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int BATCHES = 101;
const int FRAMES_PER_BATCH = 100;

void light_every_cell()
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = panel == PANEL_SIXTEEN_WAY || row >= FIRST_EIGHT_WAY_ROW;
}

// SDL's dummy driver here; the canvas driver, in the dummy's place, there.
SDL_Surface* open_screen()
{
#ifndef __EMSCRIPTEN__
    setenv("SDL_VIDEODRIVER", "dummy", 1);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return nullptr;
    return SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
}

// Each batch's time a frame, fastest first.
std::vector<double> batch_ns(SDL_Surface* screen)
{
    std::vector<double> batches;
    for (int batch = 0; batch < BATCHES; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < FRAMES_PER_BATCH; ++frame)
            draw_frame(screen);
        const std::chrono::duration<double, std::nano> spent =
            std::chrono::steady_clock::now() - start;
        batches.push_back(spent.count() / FRAMES_PER_BATCH);
    }
    std::sort(batches.begin(), batches.end());
    return batches;
}

} // namespace

int main(int argc, char** argv)
{
    SDL_Surface* screen = nullptr;
    if ((argc > 1 && chdir(argv[1]) != 0) || !(screen = open_screen()) || !load_images(screen)) {
        std::fprintf(stderr, "draw_frame_timer: cannot set up: %s\n", SDL_GetError());
        return 1;
    }
    fill_cell_layout();
    light_every_cell();
    draw_frame(screen);
    const std::vector<double> batches = batch_ns(screen);
    std::printf("draw_frame %.0f %.0f\n", batches.front(), batches[BATCHES / 2]);
    release_images();
    SDL_Quit();
    return 0;
}
