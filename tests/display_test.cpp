// Pixel tests of the drawing, on SDL's dummy video driver with small
// fixture pictures.

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Draws small fixture pictures on one shared 16-bit dummy screen and checks single pixels against
// expected colours. Before each test the screen is filled with SENTINEL, the lit table cleared and
// the cell layout filled, so a pixel still holding SENTINEL was not drawn. Most drawing tests
// choose a background and marker with use_pictures, light entries of lit_table, call draw_panels
// and compare the screen with the marker pixel expected there. Others check picture loading and
// the cell layout directly.
const Uint16 PLAIN = rgb565(40, 80, 120);

// Returns a string by value; c_str() on the result is valid only until the end of the calling
// expression.
std::string fixture(const char* name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

class Display : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        screen = open_dummy_screen();
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(screen->format->BitsPerPixel, 16);
        // A green mask of 0x07e0 is six bits in the middle of the pixel, the layout that the
        // rgb565 values in these tests rely on.
        ASSERT_EQ(screen->format->Gmask, 0x07e0u);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        fill_screen(SENTINEL);
        clear_lit_table();
        fill_cell_layout();
    }
    // Runs after every test, including those that put no picture into background or marker.
    void TearDown() override { release_images(); }

    static void fill_screen(Uint16 value) { SDL_FillRect(screen, nullptr, value); }

    static SDL_Surface* load(const char* name)
    {
        SDL_Surface* picture = load_keyed_image(screen, fixture(name).c_str());
        // A failed load is recorded but does not stop the test, since gtest's ASSERT macros cannot
        // be used in a function that returns a value. Callers that need the picture check for
        // null.
        EXPECT_NE(picture, nullptr) << name << ": " << SDL_GetError();
        return picture;
    }

    // Sets the globals that draw_panels draws from, without load_images. Call it once per test: a
    // second call would overwrite the pointers without freeing the first pictures.
    static void use_pictures(const char* background_name, const char* marker_name)
    {
        background = load(background_name);
        marker = load(marker_name);
    }

    static SDL_Surface* screen;
};

SDL_Surface* Display::screen;

// drawn_as is ignored when see_through is set; the screen must then still show SENTINEL.
struct KeyedPixel {
    bool see_through;
    Uint16 drawn_as; // the 16-bit colour when it is drawn
};

// The pixels are those of the picture's top row, from x = 0 rightwards.
struct KeyCase {
    const char* file;
    std::vector<KeyedPixel> pixels;
};

TEST_F(Display, SeeThroughPixelsByKindOfPicture)
{
    // Red and blue have five bits and green six, so steps of 8 and 4 are the darkest values that
    // still differ from black.
    const KeyCase cases[] = {
        // The key is palette entry 0's colour, wherever it stands; black is drawn.
        {"palette.png", {{true, 0}, {false, rgb565(0, 0, 0)}, {true, 0}, {false, 0xffff}}},
        {"grey.png",
         {{true, 0},
          {true, 0},
          {false, rgb565(4, 4, 4)},
          {false, rgb565(8, 8, 8)},
          {false, 0xffff}}},
        {"rgb.png",
         {{true, 0},
          {true, 0},
          {false, rgb565(8, 0, 0)},
          {false, rgb565(0, 4, 0)},
          {false, rgb565(0, 0, 8)},
          {false, 0xffff}}},
        // Alpha plays no part.
        {"rgba.png", {{true, 0}, {true, 0}, {false, 0xffff}, {false, rgb565(40, 200, 40)}}},
    };
    for (const KeyCase& c : cases) {
        // Without a fresh fill, see-through pixels would show the previous picture instead of
        // SENTINEL.
        fill_screen(SENTINEL);
        SDL_Surface* picture = load(c.file);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->format->BitsPerPixel, 16) << c.file;
        SDL_BlitSurface(picture, nullptr, screen, nullptr);
        for (size_t x = 0; x < c.pixels.size(); ++x) {
            const KeyedPixel& p = c.pixels[x];
            EXPECT_EQ(pixel(screen, int(x), 0), p.see_through ? SENTINEL : p.drawn_as)
                << c.file << " pixel " << x;
        }
        // This picture never becomes background or marker, so the test frees it itself.
        SDL_FreeSurface(picture);
    }
}

TEST_F(Display, UnreadablePicturesLoadAsNull)
{
    // Calls load_keyed_image directly, because load() would report the expected null as a failure.
    for (const char* name : {"missing.png", "empty.png", "not_a_picture.png"})
        EXPECT_EQ(load_keyed_image(screen, fixture(name).c_str()), nullptr) << name;
}

TEST_F(Display, NothingLitShowsTheBackgroundAlone)
{
    use_pictures("plain.png", "gradient.png");
    // Rows 0 to 7 of the eight-way panels are not cells: nothing there is drawn.
    for (int row = 0; row < FIRST_EIGHT_WAY_ROW; ++row)
        for (int panel = PANEL_CARDINAL_FIRST; panel < PANEL_COUNT; ++panel)
            lit_table[row][panel] = 1;
    draw_panels(screen);
    // ASSERT stops at the first wrong pixel instead of reporting up to 320 x 240 = 76,800 of them.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixel(screen, x, y), PLAIN) << x << "," << y;
}

// The marker pixel that a cell at (cx, cy) puts on screen pixel (x, y).
Uint16 marker_pixel_at(int x, int y, int cx, int cy)
{
    // Turns a screen position into an offset in the marker: screen (250, 20) with a cell at (243,
    // 5) is marker pixel (7, 15). The offset must lie inside the marker.
    return pixel(marker, x - cx, y - cy);
}

TEST_F(Display, SixteenWayCellsDrawTheNineByNinePiece)
{
    use_pictures("plain.png", "gradient.png");
    lit_table[13][PANEL_SIXTEEN_WAY] = 1; // N, at (45, 5)
    draw_panels(screen);
    for (int y = 0; y < 30; ++y)
        for (int x = 40; x < 70; ++x) {
            // The piece covers x 45 to 53 and y 5 to 13. The window scanned around it is wider on
            // all sides, so a larger piece or a shifted one shows up as a mismatch.
            const bool inside = x >= 45 && x < 54 && y >= 5 && y < 14;
            ASSERT_EQ(pixel(screen, x, y), inside ? marker_pixel_at(x, y, 45, 5) : PLAIN)
                << x << "," << y;
        }
}

TEST_F(Display, AnyNonZeroEntryDrawsItsCell)
{
    use_pictures("plain.png", "gradient.png");
    // Neither 1 nor positive, so a comparison with 1 or with "greater than 0" in the drawing would
    // fail here.
    lit_table[8][PANEL_EXCLUSIVE] = -7; // W, at (22, 135)
    draw_panels(screen);
    EXPECT_EQ(pixel(screen, 22, 135), marker_pixel_at(22, 135, 22, 135));
}

TEST_F(Display, LaterCellsCoverEarlierOnes)
{
    use_pictures("plain.png", "gradient.png");
    // Panel 1: W (133, 24) and SW (133, 43) overlap; the lower row is drawn last.
    lit_table[8][PANEL_CARDINAL_FIRST] = 1;
    lit_table[9][PANEL_CARDINAL_FIRST] = 1;
    // NE of panel 1 (171, 5) and NW of panel 2 (243, 5) overlap; panel 2 is drawn last.
    lit_table[13][PANEL_CARDINAL_FIRST] = 1;
    lit_table[15][PANEL_DIAGONAL_FIRST] = 1;
    draw_panels(screen);

    // Both markers cover this pixel, W with its pixel (7, 26) and SW with (7, 7). The EXPECT_NE
    // shows that the two differ in colour, so the match really tells which was drawn last.
    EXPECT_EQ(pixel(screen, 140, 50), marker_pixel_at(140, 50, 133, 24));
    EXPECT_NE(pixel(screen, 140, 50), marker_pixel_at(140, 50, 133, 43));
    // Here panel 1 would give marker pixel (79, 15) and panel 2 gives (7, 15).
    EXPECT_EQ(pixel(screen, 250, 20), marker_pixel_at(250, 20, 243, 5));
    EXPECT_NE(pixel(screen, 250, 20), marker_pixel_at(250, 20, 171, 5));
}

TEST_F(Display, MarkersAreClippedAtTheScreenEdgesAndPositionsStay)
{
    use_pictures("plain.png", "gradient.png");
    // SE of panel 5, at (281, 154): the 100 x 100 marker reaches past both edges.
    lit_table[11][PANEL_FOUR_WAY_CCW] = 1;
    draw_panels(screen);
    // The second draw would show a position spoilt by the first, since SDL_BlitSurface writes the
    // clipped rectangle back into the destination it is given.
    draw_panels(screen);
    // The corner shows marker pixel (38, 85). The next two checks lie one pixel left of the marker
    // and one pixel above it.
    EXPECT_EQ(pixel(screen, 319, 239), marker_pixel_at(319, 239, 281, 154));
    EXPECT_EQ(pixel(screen, 280, 239), PLAIN);
    EXPECT_EQ(pixel(screen, 319, 153), PLAIN);
    EXPECT_EQ(cell_layout.cell_pos[11][PANEL_FOUR_WAY_CCW].x, 281);
    EXPECT_EQ(cell_layout.cell_pos[11][PANEL_FOUR_WAY_CCW].y, 154);
}

TEST_F(Display, SmallMarkerDrawsOnlyWhatItHas)
{
    use_pictures("plain.png", "small_marker.png");
    lit_table[15][PANEL_SIXTEEN_WAY] = 1; // NW, at (22, 5)
    draw_panels(screen);
    const Uint16 yellow = rgb565(255, 255, 0);
    // This is marker pixel (4, 4); its neighbours to the right and below stay background, although
    // the source rectangle is 9 by 9.
    EXPECT_EQ(pixel(screen, 26, 9), yellow);
    EXPECT_EQ(pixel(screen, 27, 9), PLAIN);
    EXPECT_EQ(pixel(screen, 26, 10), PLAIN);
}

TEST_F(Display, SeeThroughBackgroundKeepsWhatTheScreenHeld)
{
    // Black over panel 1's top rows: there the screen is not redrawn.
    use_pictures("hole.png", "gradient.png");
    lit_table[14][PANEL_CARDINAL_FIRST] = 1; // N, at (152, 5)
    draw_panels(screen);
    const Uint16 marked = marker_pixel_at(160, 10, 152, 5);
    EXPECT_EQ(pixel(screen, 160, 10), marked);
    // Inside the hole but left of the marker, which starts at x = 152, so neither picture draws
    // here.
    EXPECT_EQ(pixel(screen, 125, 60), SENTINEL);

    // With the cell dark again, the old marker stays visible in the hole, because no background
    // pixel covers it; (100, 10) lies outside the hole and is redrawn.
    lit_table[14][PANEL_CARDINAL_FIRST] = 0;
    draw_panels(screen);
    EXPECT_EQ(pixel(screen, 160, 10), marked);
    EXPECT_EQ(pixel(screen, 100, 10), PLAIN);
}

TEST_F(Display, SmallBackgroundLeavesTheRestOfTheScreen)
{
    use_pictures("small_background.png", "gradient.png");
    draw_panels(screen);
    // The picture's last pixel in both directions, as it is 100 by 50; the next column and the
    // next row keep SENTINEL.
    EXPECT_EQ(pixel(screen, 99, 49), PLAIN);
    EXPECT_EQ(pixel(screen, 100, 49), SENTINEL);
    EXPECT_EQ(pixel(screen, 99, 50), SENTINEL);
}

TEST_F(Display, CellPositions)
{
    // Panel 0 counter-clockwise from WNW; panels 1 to 5 from W.
    const int sixteen[LIT_ROWS][2] = {
        {22, 16}, {22, 28}, {22, 40}, {22, 51}, {33, 51}, {45, 51}, {57, 51}, {68, 51},
        {68, 40}, {68, 28}, {68, 16}, {68, 5},  {57, 5},  {45, 5},  {33, 5},  {22, 5},
    };
    // Indexed by row - 8 and panel - 1: eight[3][4] is row 11 of panel 5, at (281, 154).
    const int eight[8][PANEL_COUNT - 1][2] = {
        {{133, 24}, {243, 24}, {22, 135}, {133, 135}, {243, 135}},
        {{133, 43}, {243, 43}, {22, 154}, {133, 154}, {243, 154}},
        {{152, 43}, {262, 43}, {41, 154}, {152, 154}, {262, 154}},
        {{171, 43}, {281, 43}, {60, 154}, {171, 154}, {281, 154}},
        {{171, 24}, {281, 24}, {60, 135}, {171, 135}, {281, 135}},
        {{171, 5}, {281, 5}, {60, 116}, {171, 116}, {281, 116}},
        {{152, 5}, {262, 5}, {41, 116}, {152, 116}, {262, 116}},
        {{133, 5}, {243, 5}, {22, 116}, {133, 116}, {243, 116}},
    };
    for (int row = 0; row < LIT_ROWS; ++row) {
        EXPECT_EQ(cell_layout.cell_pos[row][0].x, sixteen[row][0]) << "row " << row;
        EXPECT_EQ(cell_layout.cell_pos[row][0].y, sixteen[row][1]) << "row " << row;
    }
    for (int row = 0; row < 8; ++row)
        for (int panel = 1; panel < PANEL_COUNT; ++panel) {
            const SDL_Rect& pos = cell_layout.cell_pos[row + 8][panel];
            EXPECT_EQ(pos.x, eight[row][panel - 1][0]) << "row " << row + 8 << " panel " << panel;
            EXPECT_EQ(pos.y, eight[row][panel - 1][1]) << "row " << row + 8 << " panel " << panel;
        }
    const SDL_Rect& src = cell_layout.small_marker_src;
    // SDL_Rect has no operator==, so the four fields are compared as vectors, which gtest can also
    // print.
    EXPECT_EQ(std::vector<int>({src.x, src.y, src.w, src.h}), std::vector<int>({0, 0, 9, 9}));
}

} // namespace
