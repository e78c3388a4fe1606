// The six direction rules, checked against a hand-written table of inputs
// and against the properties the rules promise for every input.

#include "input/input.h"
#include "schemes/schemes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compass point of each row, as drawn on the screen.
const std::map<std::string, int> SIXTEEN_WAY_ROWS = {
    {"WNW", 0}, {"W", 1}, {"WSW", 2},  {"SW", 3},  {"SSW", 4},  {"S", 5},  {"SSE", 6},  {"SE", 7},
    {"ESE", 8}, {"E", 9}, {"ENE", 10}, {"NE", 11}, {"NNE", 12}, {"N", 13}, {"NNW", 14}, {"NW", 15},
};
// Rows 8 to 15 carry the eight-way points, so one point usually sits in a different row per table:
// N is row 14 here and row 13 in the sixteen-way table. Only NW, row 15, is the same in both.
const std::map<std::string, int> EIGHT_WAY_ROWS = {
    {"W", 8}, {"SW", 9}, {"S", 10}, {"SE", 11}, {"E", 12}, {"NE", 13}, {"N", 14}, {"NW", 15},
};

// Gives a pointer to member, so a caller reads or writes the named flag as
// stick_state.*field_named("up").
int32_t StickState::*field_named(const std::string& name)
{
    static const std::map<std::string, int32_t StickState::*> fields = {
        {"up", &StickState::up},
        {"up_left", &StickState::up_left},
        {"left", &StickState::left},
        {"down_left", &StickState::down_left},
        {"down", &StickState::down},
        {"down_right", &StickState::down_right},
        {"right", &StickState::right},
        {"up_right", &StickState::up_right},
        {"exit_held", &StickState::exit_held},
    };
    // at() throws for a name not in the table, so a misspelt direction in a case fails its test
    // instead of silently holding nothing.
    return fields.at(name);
}

// Splits at any run of whitespace; empty text gives no words, which is how a case says "nothing
// held" or "nothing lit".
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

void hold_only(const std::string& held)
{
    clear_stick_state();
    for (const std::string& name : words(held))
        stick_state.*field_named(name) = 1;
}

// The lit cells of one panel, by compass point.
std::set<std::string> lit_points(int panel)
{
    const auto& rows = panel == PANEL_SIXTEEN_WAY ? SIXTEEN_WAY_ROWS : EIGHT_WAY_ROWS;
    std::set<std::string> points;
    for (const auto& [point, row] : rows)
        if (lit_table[row][panel] != 0)
            points.insert(point);
    return points;
}

// As a set, the order in which a case lists its points does not matter: "S N" equals "N S".
std::set<std::string> point_set(const std::string& text)
{
    std::vector<std::string> list = words(text);
    return std::set<std::string>(list.begin(), list.end());
}

// Both members are space-separated lists: field names of StickState in held, compass points in
// lit.
struct Case {
    const char* held;
    const char* lit[PANEL_COUNT]; // per panel, the lit compass points
};

// Panels: sixteen-way, cardinal first, diagonal first, exclusive,
// four-way clockwise, four-way counter-clockwise.
class Schemes : public ::testing::Test {
  protected:
    // The stick state and the lit table are globals that outlive a test, so each test starts by
    // clearing both.
    void SetUp() override
    {
        clear_stick_state();
        clear_lit_table();
    }
};

// With up and up_left held, the panels in order light NNW between the two, N, NW, nothing, N and
// W. A lone up_left shows how the four-way panels part: clockwise turns it to N, counter-clockwise
// to W.
const Case CASES[] = {
    {"", {"", "", "", "", "", ""}},
    {"up", {"N", "N", "N", "N", "N", "N"}},
    {"up_left", {"NW", "NW", "NW", "NW", "N", "W"}},
    {"left", {"W", "W", "W", "W", "W", "W"}},
    {"down_left", {"SW", "SW", "SW", "SW", "W", "S"}},
    {"down", {"S", "S", "S", "S", "S", "S"}},
    {"down_right", {"SE", "SE", "SE", "SE", "S", "E"}},
    {"right", {"E", "E", "E", "E", "E", "E"}},
    {"up_right", {"NE", "NE", "NE", "NE", "E", "N"}},
    {"up down", {"S N", "S N", "S N", "S N", "S N", "S N"}},
    {"left right", {"W E", "W E", "W E", "W E", "W E", "W E"}},
    {"up_left down_right", {"SE NW", "SE NW", "SE NW", "SE NW", "S N", "W E"}},
    {"down_left up_right", {"SW NE", "SW NE", "SW NE", "SW NE", "W E", "S N"}},
    {"up up_left", {"NNW", "N", "NW", "", "N", "W"}},
    {"up_left left", {"WNW", "W", "NW", "", "W", "W"}},
    {"left down_left", {"WSW", "W", "SW", "", "W", "S"}},
    {"down_left down", {"SSW", "S", "SW", "", "S", "S"}},
    {"down down_right", {"SSE", "S", "SE", "", "S", "E"}},
    {"down_right right", {"ESE", "E", "SE", "", "E", "E"}},
    {"right up_right", {"ENE", "E", "NE", "", "E", "N"}},
    {"up_right up", {"NNE", "N", "NE", "", "N", "N"}},
    {"up up_left left", {"WNW", "W N", "NW", "", "W N", "W"}},
    {"up_left left down_left", {"WSW", "W", "SW NW", "", "W", "W S"}},
    {"left down_left down", {"", "W S", "SW", "", "W S", "S"}},
    {"down_left down down_right", {"SSW SSE", "S", "SW SE", "", "S", "S E"}},
    {"down down_right right", {"", "S E", "SE", "", "S E", "E"}},
    {"down_right right up_right", {"ESE ENE", "E", "SE NE", "", "E", "E N"}},
    {"right up_right up", {"", "E N", "NE", "", "E N", "N"}},
    {"up_right up up_left", {"NNE NNW", "N", "NE NW", "", "N", "W N"}},
    {"up left down right", {"W S E N", "W S E N", "W S E N", "W S E N", "W S E N", "W S E N"}},
    {"up_left down_left down_right up_right",
     {"SW SE NE NW", "SW SE NE NW", "SW SE NE NW", "SW SE NE NW", "W S E N", "W S E N"}},
    {"up up_left left down_left down down_right right up_right",
     {"", "W S E N", "SW SE NE NW", "", "W S E N", "W S E N"}},
};

TEST_F(Schemes, CaseTableWithAndWithoutExit)
{
    // The leading space keeps the added name a word of its own: "up" becomes "up exit_held".
    for (const char* exit : {"", " exit_held"}) {
        for (const Case& c : CASES) {
            // lit_points also reads the diagonal rows of the four-way panels, which compute_panels
            // leaves alone, so they must be zero beforehand.
            clear_lit_table();
            hold_only(std::string(c.held) + exit);
            compute_panels();
            for (int panel = 0; panel < PANEL_COUNT; ++panel)
                EXPECT_EQ(lit_points(panel), point_set(c.lit[panel]))
                    << "held: {" << c.held << exit << "}, panel " << panel;
        }
    }
}

// Bit b of a mask stands for DIRECTIONS[b]. The order runs counter-clockwise from up, so
// neighbouring bits are neighbouring directions.
const char* const DIRECTIONS[DIRECTION_COUNT] = {
    "up", "up_left", "left", "down_left", "down", "down_right", "right", "up_right",
};

// Mask 0x5, bits 0 and 2, holds up and left. The value is a parameter so that flags other than 1
// can be tried.
void hold_mask(unsigned mask, int32_t held_value)
{
    clear_stick_state();
    for (int b = 0; b < DIRECTION_COUNT; ++b)
        if (mask & (1u << b))
            stick_state.*field_named(DIRECTIONS[b]) = held_value;
}

// Tells which entries of the lit table compute_panels is expected to write.
bool used_entry(int row, int panel)
{
    if (panel == PANEL_SIXTEEN_WAY)
        return true;
    if (row < FIRST_EIGHT_WAY_ROW)
        return false;
    const bool four_way = panel == PANEL_FOUR_WAY_CW || panel == PANEL_FOUR_WAY_CCW;
    // The four-way panels use the even rows 8, 10, 12 and 14, which are W, S, E and N; the odd
    // rows between them are diagonals.
    return !four_way || row % 2 == 0;
}

// A copy of the lit table, needed to compare two runs because the second overwrites the first.
// Equality covers the unused entries too.
struct Snapshot {
    int32_t cells[LIT_ROWS][PANEL_COUNT];
    bool operator==(const Snapshot& other) const
    {
        for (int row = 0; row < LIT_ROWS; ++row)
            for (int panel = 0; panel < PANEL_COUNT; ++panel)
                if (cells[row][panel] != other.cells[row][panel])
                    return false;
        return true;
    }
};

// Does not clear the lit table first: entries compute_panels skips keep their earlier value in the
// snapshot, which the test of untouched entries relies on.
Snapshot computed_for(unsigned mask, int32_t held_value, bool exit)
{
    hold_mask(mask, held_value);
    stick_state.exit_held = exit ? 1 : 0;
    compute_panels();
    Snapshot s;
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            s.cells[row][panel] = lit_table[row][panel];
    return s;
}

// Counts over every row, unused ones included, so those must hold zero for the count to mean lit
// cells.
int lit_count(const Snapshot& s, int panel)
{
    int count = 0;
    for (int row = 0; row < LIT_ROWS; ++row)
        count += s.cells[row][panel] != 0;
    return count;
}

const unsigned ALL_DIRECTION_MASKS = 1u << DIRECTION_COUNT;

TEST_F(Schemes, SixteenWayNeverLightsNeighboursNorMoreThanFour)
{
    for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask) {
        const Snapshot s = computed_for(mask, 1, false);
        EXPECT_LE(lit_count(s, PANEL_SIXTEEN_WAY), 4) << "mask " << mask;
        for (int row = 0; row < LIT_ROWS; ++row) {
            // The rows form a ring: after the last, NW, comes row 0, WNW.
            const int next = (row + 1) % LIT_ROWS;
            EXPECT_FALSE(s.cells[row][0] && s.cells[next][0])
                << "mask " << mask << " rows " << row << " and " << next;
        }
    }
}

TEST_F(Schemes, AnyHeldDirectionLightsACellInTheNonExclusivePanels)
{
    // Starts at 1 because mask 0 holds nothing. The sixteen-way and exclusive panels are left out
    // since both go dark for some sets, such as left, down_left and down together.
    for (unsigned mask = 1; mask < ALL_DIRECTION_MASKS; ++mask) {
        const Snapshot s = computed_for(mask, 1, false);
        for (int panel :
             {PANEL_CARDINAL_FIRST, PANEL_DIAGONAL_FIRST, PANEL_FOUR_WAY_CW, PANEL_FOUR_WAY_CCW})
            EXPECT_GE(lit_count(s, panel), 1) << "mask " << mask << " panel " << panel;
    }
}

TEST_F(Schemes, ExclusivePanelMatchesTheSixteenWayButtonPoints)
{
    for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask) {
        const Snapshot s = computed_for(mask, 1, false);
        // Each point is looked up in both tables, so N compares row 14 of the exclusive panel with
        // row 13 of the sixteen-way one.
        for (const auto& [point, row] : EIGHT_WAY_ROWS)
            EXPECT_EQ(s.cells[row][PANEL_EXCLUSIVE],
                      s.cells[SIXTEEN_WAY_ROWS.at(point)][PANEL_SIXTEEN_WAY])
                << "mask " << mask << " point " << point;
    }
}

TEST_F(Schemes, WritesOnlyZeroOrOneAndLeavesUnusedEntriesUntouched)
{
    // Neither 0 nor 1, so an entry that was skipped can be told from one that was written.
    const int32_t untouched = 77;
    for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask) {
        // Refilled for each mask; otherwise a 0 or 1 left by the previous mask would hide a
        // missing write.
        for (int row = 0; row < LIT_ROWS; ++row)
            for (int panel = 0; panel < PANEL_COUNT; ++panel)
                lit_table[row][panel] = untouched;
        const Snapshot s = computed_for(mask, 1, mask % 2 == 0);
        for (int row = 0; row < LIT_ROWS; ++row)
            for (int panel = 0; panel < PANEL_COUNT; ++panel) {
                const int32_t v = s.cells[row][panel];
                if (used_entry(row, panel))
                    EXPECT_TRUE(v == 0 || v == 1) << "row " << row << " panel " << panel;
                else
                    EXPECT_EQ(v, untouched) << "row " << row << " panel " << panel;
            }
    }
}

TEST_F(Schemes, ExitButtonChangesNoCell)
{
    for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask)
        EXPECT_TRUE(computed_for(mask, 1, true) == computed_for(mask, 1, false)) << "mask " << mask;
}

TEST_F(Schemes, AnyNonZeroFieldCountsAsHeld)
{
    // 2 and the lowest int32_t have bit 0 clear, and two of the values are negative, so testing
    // one bit or testing for more than zero would fail here.
    for (int32_t value : {2, -1, 0x7fffffff, static_cast<int32_t>(0x80000000u)})
        for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask)
            EXPECT_TRUE(computed_for(mask, value, false) == computed_for(mask, 1, false))
                << "mask " << mask << " value " << value;
}

TEST_F(Schemes, ExitLatchesQuitRequest)
{
    clear_stick_state();
    compute_panels();
    EXPECT_EQ(stick_state.quit_requested, 0);

    stick_state.exit_held = 1;
    compute_panels();
    EXPECT_EQ(stick_state.quit_requested, 1);

    stick_state.exit_held = 0;
    for (unsigned mask = 0; mask < ALL_DIRECTION_MASKS; ++mask) {
        // Sets the flags directly because hold_mask clears the whole state first, and the latch
        // has to carry over from one call to the next.
        for (int b = 0; b < DIRECTION_COUNT; ++b)
            stick_state.*field_named(DIRECTIONS[b]) = (mask >> b) & 1;
        compute_panels();
        EXPECT_EQ(stick_state.quit_requested, 1) << "mask " << mask;
    }
}

TEST_F(Schemes, ExitAloneLightsNothing)
{
    hold_only("exit_held");
    compute_panels();
    EXPECT_EQ(stick_state.quit_requested, 1);
    for (int panel = 0; panel < PANEL_COUNT; ++panel)
        EXPECT_TRUE(lit_points(panel).empty()) << "panel " << panel;
}

TEST_F(Schemes, ClearLitTableDarkensEverything)
{
    // The four diagonals together light cells in all six panels, so there is something to darken
    // in each.
    hold_only("up_left down_left down_right up_right");
    compute_panels();
    // An entry the four-way panel does not use: clearing has to reach the whole table, not just
    // the cells compute_panels writes.
    lit_table[0][PANEL_FOUR_WAY_CCW] = 5;
    // Kept to show that clearing the lit table leaves the held directions and the quit request
    // alone.
    const StickState before = stick_state;
    clear_lit_table();
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            EXPECT_EQ(lit_table[row][panel], 0) << "row " << row << " panel " << panel;
    EXPECT_EQ(stick_state.up_left, before.up_left);
    EXPECT_EQ(stick_state.quit_requested, before.quit_requested);
}

} // namespace
