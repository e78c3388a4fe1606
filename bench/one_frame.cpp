// One all-lit draw_panels with the real pictures on SDL's dummy video driver,
// made inside measured_frame, for instruction counters to bracket: callgrind
// here, qemu's instruction trace on ARM. An earlier call lets SDL prepare its
// blitters first, as it does on the first frame of a run. Then, each in a
// function of its own for qemu's trace, the rules' answers for Up-Left + Left
// + Down-Left: one rule's (measured_rule), all six (measured_rules), and
// compute_panels storing them (measured_panels); and a frame's heading under
// `last` settled 17 ms, with the answer the frame before had
// (measured_heading) and with a new one (measured_turn).
//
//   one_frame SOURCE_DIR

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "input/input.h"
#include "rules/stickrules.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

namespace {

SDL_Surface* screen;

// Not constants, so that the answers are worked out when measured.
stickrules_contacts measured_held = 0x0e;
stickrules_points measured_answers[STICKRULES_RULE_COUNT];
stickrules_heading measured_state;
stickrules_points measured_lit = 1u << STICKRULES_N;
unsigned long measured_ms = 1000;
int measured_way;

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

extern "C" __attribute__((noinline)) void measured_rule()
{
    measured_answers[0] = stickrules_answer(STICKRULES_SIXTEEN_WAY, measured_held);
}

extern "C" __attribute__((noinline)) void measured_rules()
{
    stickrules_answer_all(measured_held, measured_answers);
}

extern "C" __attribute__((noinline)) void measured_heading()
{
    measured_way = stickrules_heading_update(&measured_state, measured_lit, measured_ms);
}

extern "C" __attribute__((noinline)) void measured_turn()
{
    measured_way = stickrules_heading_update(&measured_state, measured_lit, measured_ms);
}

extern "C" __attribute__((noinline)) void measured_panels()
{
    compute_panels();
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
    measured_rule();
    measured_rules();
    stickrules_heading_start(&measured_state, STICKRULES_LAST, 17);
    stickrules_heading_update(&measured_state, measured_lit, measured_ms - 16);
    measured_heading();
    measured_lit |= 1u << STICKRULES_W;
    measured_ms += 16;
    measured_turn();
    stick_state.up_left = stick_state.left = stick_state.down_left = 1;
    measured_panels();
    release_images();
    SDL_Quit();
    return 0;
}
