#include "schemes/schemes.h"

#include "input/input.h"

LitTable lit_table;

namespace {

// The direction buttons form a ring in StickButton order, counter-clockwise
// as seen on the screen: N, NW, W, SW, S, SE, E, NE. A RingMask has bit b set
// for button b, so that the rules can look at a neighbour of every button at
// once by turning the mask one step round the ring.
typedef unsigned RingMask;

const RingMask WHOLE_RING = 0xff;
const RingMask CARDINALS = 0x55; // up, left, down, right
const RingMask DIAGONALS = 0xaa; // up_left, down_left, down_right, up_right

RingMask bit(int button)
{
    return 1u << button;
}

// Bit b of the result is the bit of button b's counter-clockwise neighbour.
RingMask ccw_neighbours(RingMask mask)
{
    return ((mask >> 1) | (mask << (DIRECTION_COUNT - 1))) & WHOLE_RING;
}

// Bit b of the result is the bit of button b's clockwise neighbour.
RingMask cw_neighbours(RingMask mask)
{
    return ((mask << 1) | (mask >> (DIRECTION_COUNT - 1))) & WHOLE_RING;
}

RingMask read_held()
{
    RingMask held = 0;
    for (int button = 0; button < DIRECTION_COUNT; ++button)
        if (stick_state.*BUTTON_FIELDS[button] != 0)
            held |= bit(button);
    return held;
}

// Which buttons each panel lights, as a RingMask: bit b is the cell of
// button b's compass point. The sixteen-way panel has a second ring of
// points, each between a button and its counter-clockwise neighbour.
struct Answers {
    RingMask alone;
    RingMask between;
    RingMask cardinal_first;
    RingMask diagonal_first;
    RingMask four_way_cw;
    RingMask four_way_ccw;
};

// The point between a button and its counter-clockwise neighbour is
// cancelled by the cardinal beyond the pair's diagonal. WNW, between Up-Left
// and Left, is the one exception, and deliberately so: it is cancelled by
// Down-Left, the neighbour beyond Left, and Up does not cancel it.
const RingMask CANCELLED_BEYOND_NEXT = CARDINALS | (1u << BTN_UP_LEFT);

Answers apply_rules(RingMask held)
{
    const RingMask next = ccw_neighbours(held);
    const RingMask beyond_next = ccw_neighbours(next);
    const RingMask previous = cw_neighbours(held);
    const RingMask canceller =
        (beyond_next & CANCELLED_BEYOND_NEXT) | (previous & DIAGONALS & ~CANCELLED_BEYOND_NEXT);
    Answers a;
    a.alone = held & ~previous & ~next;
    a.between = held & next & ~canceller;
    a.cardinal_first = (held & CARDINALS) | (a.alone & DIAGONALS);
    a.diagonal_first = (held & DIAGONALS) | (a.alone & CARDINALS);
    // A diagonal counts as the cardinal clockwise from it, unless the
    // cardinal on its other side is held.
    a.four_way_cw = (held | (next & ~beyond_next)) & CARDINALS;
    // A diagonal counts as the cardinal counter-clockwise from it, and wins
    // over the cardinal beside it.
    a.four_way_ccw = (previous | (held & ~next)) & CARDINALS;
    return a;
}

// The rows of each button's cells, in StickButton order: its own point and
// the point after it (counter-clockwise) in the sixteen-way ring, which
// starts at WNW, and its point in the eight-way rings, which start at W.
struct ButtonRows {
    int sixteen_way;
    int sixteen_way_after;
    int eight_way;
};
const ButtonRows BUTTON_ROWS[DIRECTION_COUNT] = {
    {13, 14, 14}, // up: N, NNW; N
    {15, 0, 15},  // up_left: NW, WNW; NW
    {1, 2, 8},    // left: W, WSW; W
    {3, 4, 9},    // down_left: SW, SSW; SW
    {5, 6, 10},   // down: S, SSE; S
    {7, 8, 11},   // down_right: SE, ESE; SE
    {9, 10, 12},  // right: E, ENE; E
    {11, 12, 13}, // up_right: NE, NNE; NE
};

// 1 when the answer lights the button's cell, else 0.
int32_t lit(RingMask answer, int button)
{
    return (answer >> button) & 1;
}

void store(const Answers& a)
{
    for (int button = 0; button < DIRECTION_COUNT; ++button) {
        const ButtonRows& rows = BUTTON_ROWS[button];
        lit_table[rows.sixteen_way][PANEL_SIXTEEN_WAY] = lit(a.alone, button);
        lit_table[rows.sixteen_way_after][PANEL_SIXTEEN_WAY] = lit(a.between, button);
        lit_table[rows.eight_way][PANEL_CARDINAL_FIRST] = lit(a.cardinal_first, button);
        lit_table[rows.eight_way][PANEL_DIAGONAL_FIRST] = lit(a.diagonal_first, button);
        lit_table[rows.eight_way][PANEL_EXCLUSIVE] = lit(a.alone, button);
        if (bit(button) & CARDINALS) {
            lit_table[rows.eight_way][PANEL_FOUR_WAY_CW] = lit(a.four_way_cw, button);
            lit_table[rows.eight_way][PANEL_FOUR_WAY_CCW] = lit(a.four_way_ccw, button);
        }
    }
}

} // namespace

void clear_lit_table()
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = 0;
}

void compute_panels()
{
    if (stick_state.exit_held)
        stick_state.quit_requested = 1;
    store(apply_rules(read_held()));
}
