#ifndef STICKSCOPE_SCHEMES_SCHEMES_H
#define STICKSCOPE_SCHEMES_SCHEMES_H

// The six panels' lit cells, from what the six rules of rules/stickrules.h
// make of the held direction buttons. Knows nothing of SDL.

#include "rules/stickrules.h"

#include <stdint.h>

// One panel for each rule, in the rules' order.
enum Panel {
    PANEL_SIXTEEN_WAY = STICKRULES_SIXTEEN_WAY,
    PANEL_CARDINAL_FIRST = STICKRULES_CARDINAL_FIRST,
    PANEL_DIAGONAL_FIRST = STICKRULES_DIAGONAL_FIRST,
    PANEL_EXCLUSIVE = STICKRULES_EXCLUSIVE,
    PANEL_FOUR_WAY_CW = STICKRULES_FOUR_WAY_CW,
    PANEL_FOUR_WAY_CCW = STICKRULES_FOUR_WAY_CCW
};

const int PANEL_COUNT = STICKRULES_RULE_COUNT;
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

// Rewrites the cells of all six panels for the direction buttons `held`
// (bit StickButton set for each; bits above the directions are ignored).
void light_panels(stickrules_contacts held);

#endif
