// The committed pictures, as a person sees them on the 16-bit screen.

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The brightest of the three components, each scaled to 0..255.
int brightness(Uint16 value)
{
    // The shifts leave the low bits zero, so a full 5-bit component gives 31 << 3 = 248 and a full
    // 6-bit green gives 63 << 2 = 252. White, 0xffff, therefore measures 252.
    const int r = (value >> 11) << 3;
    const int g = ((value >> 5) & 0x3f) << 2;
    const int b = (value & 0x1f) << 3;
    return std::max(r, std::max(g, b));
}

// The screen and both pictures are set up once and shared by the tests. What a test changes, the
// screen's pixels and lit_table, is reset before each one, so the tests don't depend on their
// order.
class Pictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        screen = open_dummy_screen();
        // A failed ASSERT returns from this function, so no picture is loaded against a null
        // screen.
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        background = load(BACKGROUND_FILE);
        marker = load(MARKER_FILE);
        fill_cell_layout();
    }
    static void TearDownTestSuite()
    {
        release_images();
        SDL_Quit();
    }
    void SetUp() override
    {
        // load() only notes a failure and goes on. These checks keep a test body from running with
        // a null picture.
        ASSERT_NE(background, nullptr);
        ASSERT_NE(marker, nullptr);
        SDL_FillRect(screen, nullptr, SENTINEL);
        clear_lit_table();
    }

    static SDL_Surface* load(const char* file)
    {
        SDL_Surface* picture =
            load_keyed_image(screen, (std::string(SOURCE_DIR) + "/" + file).c_str());
        // EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_NE(picture, nullptr) << file << ": " << SDL_GetError();
        return picture;
    }

    // Side of the square that is lit in a cell: 9 pixels on the sixteen-way panel, the marker's
    // full width elsewhere.
    static int marker_size(int panel) { return panel == PANEL_SIXTEEN_WAY ? 9 : marker->w; }

    static SDL_Surface* screen;
};

SDL_Surface* Pictures::screen;

bool is_cell(int row, int panel)
{
    return panel == PANEL_SIXTEEN_WAY || row >= FIRST_EIGHT_WAY_ROW;
}

TEST_F(Pictures, Sizes)
{
    EXPECT_EQ(background->w, 320);
    EXPECT_EQ(background->h, 240);
    EXPECT_EQ(marker->w, marker->h);
    EXPECT_GE(marker->w, 9);
    // Larger would overlap the neighbouring cells, 19 pixels apart.
    EXPECT_LE(marker->w, 19);
}

TEST_F(Pictures, NoPixelIsSeeThrough)
{
    draw_panels(screen);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_NE(pixel(screen, x, y), SENTINEL) << "background at " << x << "," << y;

    // Without this refill, a see-through marker pixel would show the background drawn above and
    // pass.
    SDL_FillRect(screen, nullptr, SENTINEL);
    SDL_BlitSurface(marker, nullptr, screen, nullptr);
    for (int y = 0; y < marker->h; ++y)
        for (int x = 0; x < marker->w; ++x)
            ASSERT_NE(pixel(screen, x, y), SENTINEL) << "marker at " << x << "," << y;
}

TEST_F(Pictures, EveryCellIsDarkUntilLitAndTheMarkerCoversIt)
{
    draw_panels(screen);
    // A copy, because the second draw_panels() goes over the same screen.
    SDL_Surface* dark = SDL_ConvertSurface(screen, screen->format, 0);
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            if (is_cell(row, panel))
                lit_table[row][panel] = 1;
    draw_panels(screen);

    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel) {
            if (!is_cell(row, panel))
                continue;
            const SDL_Rect& pos = cell_layout.cell_pos[row][panel];
            const int size = marker_size(panel);
            // A cell 9 pixels wide at x = 20 covers 20 to 28, so the pixel at 29 must differ from
            // this corner's colour.
            const Uint16 cell_edge = pixel(dark, pos.x, pos.y);
            for (int y = pos.y; y < pos.y + size; ++y)
                for (int x = pos.x; x < pos.x + size; ++x) {
                    ASSERT_LT(brightness(pixel(dark, x, y)), 128)
                        << "dark cell at " << x << "," << y;
                    // A pixel the marker missed would keep its dark value, below 128, and fail
                    // here.
                    ASSERT_GE(brightness(pixel(screen, x, y)), 200)
                        << "lit cell at " << x << "," << y;
                }
            // The dark cell ends where the marker does.
            EXPECT_NE(pixel(dark, pos.x + size, pos.y), cell_edge) << row << "/" << panel;
            EXPECT_NE(pixel(dark, pos.x, pos.y + size), cell_edge) << row << "/" << panel;
        }
    SDL_FreeSurface(dark);
}

TEST_F(Pictures, TheSmallMarkerIsACompleteCell)
{
    // Its border runs all the way round: the same colour on all four sides.
    SDL_BlitSurface(marker, nullptr, screen, nullptr);
    const Uint16 edge = pixel(screen, 0, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pixel(screen, i, 0), edge) << i;
        EXPECT_EQ(pixel(screen, i, 8), edge) << i;
        EXPECT_EQ(pixel(screen, 0, i), edge) << i;
        EXPECT_EQ(pixel(screen, 8, i), edge) << i;
    }
    // The centre of the 9 by 9 square must differ, or a block of one colour would pass as a
    // border.
    EXPECT_NE(pixel(screen, 4, 4), edge);
}

} // namespace
