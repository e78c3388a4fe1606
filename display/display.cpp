#include "display/display.h"

#include <SDL_image.h>

#include <cstdio>

// The folder the build names, as the installed program's; otherwise data/ in
// the working directory.
#ifndef STICKSCOPE_DATA_DIR
#define STICKSCOPE_DATA_DIR "data"
#endif
const char* const BACKGROUND_FILE = STICKSCOPE_DATA_DIR "/configs2ci.png";
const char* const MARKER_FILE = STICKSCOPE_DATA_DIR "/sel.png";

SDL_Surface* background;
SDL_Surface* marker;
CellLayout cell_layout;

namespace {

// Mapped into the 16-bit screen format, red 1 loses its low bits and the key
// becomes pixel value 0: black, and the near-blacks that convert to it.
const Uint8 COLOR_KEY_RGB[3] = {1, 0, 0};

struct Point {
    Sint16 x;
    Sint16 y;
};

const Point PANEL_ORIGINS[PANEL_COUNT] = {
    {22, 5}, {133, 5}, {243, 5}, {22, 116}, {133, 116}, {243, 116},
};

// Column (and row) offsets of the sixteen-way panel's 5x5 grid from its origin.
const Sint16 SIXTEEN_WAY_OFFSETS[5] = {0, 11, 23, 35, 46};

// Step between the columns (and rows) of the eight-way panels' 3x3 grid.
const Sint16 GRID_STEP = 19;

const Uint16 SMALL_MARKER_SIZE = 9;

struct GridCell {
    int column;
    int row;
};

// Where on its panel's grid each row's cell sits: on the border, counter-
// clockwise, each in the direction of its compass point.
const GridCell SIXTEEN_WAY_CELLS[LIT_ROWS] = {
    {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4},
    {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0},
};
const GridCell EIGHT_WAY_CELLS[LIT_ROWS - FIRST_EIGHT_WAY_ROW] = {
    {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0},
};

void place(int row, int panel, Sint16 dx, Sint16 dy)
{
    SDL_Rect& pos = cell_layout.cell_pos[row][panel];
    pos.x = static_cast<Sint16>(PANEL_ORIGINS[panel].x + dx);
    pos.y = static_cast<Sint16>(PANEL_ORIGINS[panel].y + dy);
}

void fill_sixteen_way()
{
    for (int row = 0; row < LIT_ROWS; ++row) {
        const GridCell cell = SIXTEEN_WAY_CELLS[row];
        place(row, PANEL_SIXTEEN_WAY, SIXTEEN_WAY_OFFSETS[cell.column],
              SIXTEEN_WAY_OFFSETS[cell.row]);
    }
}

void fill_eight_way(int panel)
{
    for (int row = FIRST_EIGHT_WAY_ROW; row < LIT_ROWS; ++row) {
        const GridCell cell = EIGHT_WAY_CELLS[row - FIRST_EIGHT_WAY_ROW];
        place(row, panel, static_cast<Sint16>(GRID_STEP * cell.column),
              static_cast<Sint16>(GRID_STEP * cell.row));
    }
}

SDL_Surface* load_or_report(SDL_Surface* screen, const char* path)
{
    SDL_Surface* picture = load_keyed_image(screen, path);
    if (!picture)
        std::fprintf(stderr, "stickscope: cannot load %s: %s\n", path, SDL_GetError());
    return picture;
}

// Rows are drawn from 15 down, so that a lower row covers a higher one.
void draw_lit_cells(SDL_Surface* screen, int panel, int first_row, SDL_Rect* source)
{
    for (int row = LIT_ROWS - 1; row >= first_row; --row)
        if (lit_table[row][panel] != 0)
            SDL_BlitSurface(marker, source, screen, &cell_layout.cell_pos[row][panel]);
}

} // namespace

SDL_Surface* load_keyed_image(SDL_Surface* screen, const char* path)
{
    SDL_Surface* loaded = IMG_Load(path);
    if (!loaded)
        return NULL;
    const Uint32 key =
        SDL_MapRGB(screen->format, COLOR_KEY_RGB[0], COLOR_KEY_RGB[1], COLOR_KEY_RGB[2]);
    SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, key);
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

bool load_images(SDL_Surface* screen)
{
    background = load_or_report(screen, BACKGROUND_FILE);
    if (!background)
        return false;
    marker = load_or_report(screen, MARKER_FILE);
    return marker != NULL;
}

void fill_cell_layout()
{
    fill_sixteen_way();
    for (int panel = PANEL_CARDINAL_FIRST; panel < PANEL_COUNT; ++panel)
        fill_eight_way(panel);
    const SDL_Rect small_marker = {0, 0, SMALL_MARKER_SIZE, SMALL_MARKER_SIZE};
    cell_layout.small_marker_src = small_marker;
}

void draw_frame(SDL_Surface* screen)
{
    SDL_BlitSurface(background, NULL, screen, NULL);
    draw_lit_cells(screen, PANEL_SIXTEEN_WAY, 0, &cell_layout.small_marker_src);
    for (int panel = PANEL_CARDINAL_FIRST; panel < PANEL_COUNT; ++panel)
        draw_lit_cells(screen, panel, FIRST_EIGHT_WAY_ROW, NULL);
}

void draw_panels(SDL_Surface* screen)
{
    draw_frame(screen);
    SDL_Flip(screen);
}

void release_images()
{
    SDL_FreeSurface(marker);
    marker = NULL;
    SDL_FreeSurface(background);
    background = NULL;
}
