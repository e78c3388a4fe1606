#include "schemes/schemes.h"

#include "input/input.h"

LitTable lit_table;

namespace {

// The direction buttons form a ring in StickButton order, counter-clockwise
// as seen on the screen: N, NW, W, SW, S, SE, E, NE. Even numbers are the
// cardinals, odd numbers the diagonals.
typedef bool Held[DIRECTION_COUNT];

int ccw(int button)
{
    return (button + 1) % DIRECTION_COUNT;
}

int cw(int button)
{
    return (button + DIRECTION_COUNT - 1) % DIRECTION_COUNT;
}

bool is_cardinal(int button)
{
    return button % 2 == 0;
}

// How far round the ring from W a button points; both panel rings start at W.
int steps_from_west(int button)
{
    return (button + DIRECTION_COUNT - BTN_LEFT) % DIRECTION_COUNT;
}

int eight_way_row(int button)
{
    return FIRST_EIGHT_WAY_ROW + steps_from_west(button);
}

int sixteen_way_row(int button)
{
    return 2 * steps_from_west(button) + 1;
}

// The sixteen-way point between a button and its counter-clockwise neighbour.
int sixteen_way_row_after(int button)
{
    return (sixteen_way_row(button) + 1) % LIT_ROWS;
}

// The button whose press cancels the sixteen-way point between a button and
// its counter-clockwise neighbour: the cardinal beyond the pair's diagonal.
// WNW is the one exception, and deliberately so: it is cancelled by Down-Left,
// the neighbour beyond Left, and Up does not cancel it.
int canceller_of_pair(int button)
{
    if (button == BTN_UP_LEFT)
        return BTN_DOWN_LEFT;
    return is_cardinal(button) ? ccw(ccw(button)) : cw(button);
}

void read_held(Held held)
{
    const int32_t fields[DIRECTION_COUNT] = {
        stick_state.up,   stick_state.up_left,    stick_state.left,  stick_state.down_left,
        stick_state.down, stick_state.down_right, stick_state.right, stick_state.up_right,
    };
    for (int button = 0; button < DIRECTION_COUNT; ++button)
        held[button] = fields[button] != 0;
}

bool held_alone(const Held held, int button)
{
    return held[button] && !held[cw(button)] && !held[ccw(button)];
}

void set_lit(int row, Panel panel, bool lit)
{
    lit_table[row][panel] = lit ? 1 : 0;
}

void compute_sixteen_way(const Held held, int button)
{
    const int next = ccw(button);
    set_lit(sixteen_way_row(button), PANEL_SIXTEEN_WAY, held_alone(held, button));
    set_lit(sixteen_way_row_after(button), PANEL_SIXTEEN_WAY,
            held[button] && held[next] && !held[canceller_of_pair(button)]);
}

void compute_eight_way(const Held held, int button)
{
    const int row = eight_way_row(button);
    const bool alone = held_alone(held, button);
    set_lit(row, PANEL_CARDINAL_FIRST, is_cardinal(button) ? held[button] : alone);
    set_lit(row, PANEL_DIAGONAL_FIRST, is_cardinal(button) ? alone : held[button]);
    set_lit(row, PANEL_EXCLUSIVE, alone);
}

// The four-way panels light cardinals only. Clockwise: a diagonal counts as
// the cardinal clockwise from it, unless the cardinal on its other side is
// held. Counter-clockwise: a diagonal counts as the cardinal counter-clockwise
// from it, and wins over the cardinal it shares a side with.
void compute_four_way(const Held held, int cardinal)
{
    const int row = eight_way_row(cardinal);
    const int diagonal_after = ccw(cardinal);
    const int diagonal_before = cw(cardinal);
    set_lit(row, PANEL_FOUR_WAY_CW,
            held[cardinal] || (held[diagonal_after] && !held[ccw(diagonal_after)]));
    set_lit(row, PANEL_FOUR_WAY_CCW,
            held[diagonal_before] || (held[cardinal] && !held[diagonal_after]));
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

    Held held;
    read_held(held);
    for (int button = 0; button < DIRECTION_COUNT; ++button) {
        compute_sixteen_way(held, button);
        compute_eight_way(held, button);
        if (is_cardinal(button))
            compute_four_way(held, button);
    }
}
