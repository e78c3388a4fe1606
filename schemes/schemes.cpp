#include "schemes/schemes.h"

#include "input/input.h"

LitTable lit_table;

namespace {

// Each panel's cells: the row of lit_table that shows each point its rule
// can light. The sixteen-way panel's rows run counter-clockwise from WNW,
// the others' from W at FIRST_EIGHT_WAY_ROW; the four-way panels light the
// cardinals alone, and their diagonals' rows stay dark.
struct Cell {
    int row;
    int point;
};

const Cell SIXTEEN_WAY_CELLS[LIT_ROWS] = {
    {0, STICKRULES_WNW},  {1, STICKRULES_W},  {2, STICKRULES_WSW},  {3, STICKRULES_SW},
    {4, STICKRULES_SSW},  {5, STICKRULES_S},  {6, STICKRULES_SSE},  {7, STICKRULES_SE},
    {8, STICKRULES_ESE},  {9, STICKRULES_E},  {10, STICKRULES_ENE}, {11, STICKRULES_NE},
    {12, STICKRULES_NNE}, {13, STICKRULES_N}, {14, STICKRULES_NNW}, {15, STICKRULES_NW},
};
const int EIGHT_WAY_CELL_COUNT = 8;
const Cell EIGHT_WAY_CELLS[EIGHT_WAY_CELL_COUNT] = {
    {8, STICKRULES_W},  {9, STICKRULES_SW},  {10, STICKRULES_S}, {11, STICKRULES_SE},
    {12, STICKRULES_E}, {13, STICKRULES_NE}, {14, STICKRULES_N}, {15, STICKRULES_NW},
};
const int FOUR_WAY_CELL_COUNT = 4;
const Cell FOUR_WAY_CELLS[FOUR_WAY_CELL_COUNT] = {
    {8, STICKRULES_W},
    {10, STICKRULES_S},
    {12, STICKRULES_E},
    {14, STICKRULES_N},
};

// The rules take the contacts as a mask in the console's button order: bit
// StickButton b for each button held.
const bool CONTACTS_IN_BUTTON_ORDER =
    int(BTN_UP) == STICKRULES_UP && int(BTN_UP_LEFT) == STICKRULES_UP_LEFT &&
    int(BTN_LEFT) == STICKRULES_LEFT && int(BTN_DOWN_LEFT) == STICKRULES_DOWN_LEFT &&
    int(BTN_DOWN) == STICKRULES_DOWN && int(BTN_DOWN_RIGHT) == STICKRULES_DOWN_RIGHT &&
    int(BTN_RIGHT) == STICKRULES_RIGHT && int(BTN_UP_RIGHT) == STICKRULES_UP_RIGHT &&
    DIRECTION_COUNT == STICKRULES_CONTACT_COUNT;
typedef char ContactsInButtonOrder[CONTACTS_IN_BUTTON_ORDER ? 1 : -1];

// Each cell of the panel lit when its rule's answer holds the cell's point.
template <int CELL_COUNT>
void light_cells(const Cell (&cells)[CELL_COUNT], Panel panel,
                 const stickrules_points answers[PANEL_COUNT])
{
    for (int i = 0; i < CELL_COUNT; ++i)
        lit_table[cells[i].row][panel] = (answers[panel] >> cells[i].point) & 1;
}

stickrules_contacts read_held()
{
    return stickrules_contacts_of(stick_state.up, stick_state.up_left, stick_state.left,
                                  stick_state.down_left, stick_state.down, stick_state.down_right,
                                  stick_state.right, stick_state.up_right);
}

} // namespace

void clear_lit_table()
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = 0;
}

void light_panels(stickrules_contacts held)
{
    stickrules_points answers[PANEL_COUNT];
    stickrules_answer_all(held, answers);
    light_cells(SIXTEEN_WAY_CELLS, PANEL_SIXTEEN_WAY, answers);
    light_cells(EIGHT_WAY_CELLS, PANEL_CARDINAL_FIRST, answers);
    light_cells(EIGHT_WAY_CELLS, PANEL_DIAGONAL_FIRST, answers);
    light_cells(EIGHT_WAY_CELLS, PANEL_EXCLUSIVE, answers);
    light_cells(FOUR_WAY_CELLS, PANEL_FOUR_WAY_CW, answers);
    light_cells(FOUR_WAY_CELLS, PANEL_FOUR_WAY_CCW, answers);
}

void compute_panels()
{
    if (stick_state.exit_held)
        stick_state.quit_requested = 1;
    light_panels(read_held());
}
