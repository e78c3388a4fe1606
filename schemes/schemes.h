#ifndef STICKSCOPE_SCHEMES_SCHEMES_H
#define STICKSCOPE_SCHEMES_SCHEMES_H

// The six rules that turn the held direction buttons into lit cells, one
// panel each. Knows nothing of SDL.

#include <stdint.h>

enum Panel {
    PANEL_SIXTEEN_WAY = 0,
    PANEL_CARDINAL_FIRST = 1,
    PANEL_DIAGONAL_FIRST = 2,
    PANEL_EXCLUSIVE = 3,
    PANEL_FOUR_WAY_CW = 4,
    PANEL_FOUR_WAY_CCW = 5
};

const int PANEL_COUNT = 6;
const int LIT_ROWS = 16;

// Rows of the sixteen-way panel run counter-clockwise from WNW (row 0) to
// NW (row 15). The other panels use rows 8 to 15, counter-clockwise from W
// (row 8) to NW (row 15); their rows 0 to 7 stay dark.
const int FIRST_EIGHT_WAY_ROW = 8;

// Indexed [row][panel]; an entry is 1 while its cell is lit, else 0.
typedef int32_t LitTable[LIT_ROWS][PANEL_COUNT];

extern LitTable lit_table;

void clear_lit_table();

// Rewrites the cells of all six panels from stick_state, and latches
// stick_state.quit_requested while the exit button is held.
void compute_panels();

#endif
