#ifndef STICKSCOPE_DISPLAY_DISPLAY_H
#define STICKSCOPE_DISPLAY_DISPLAY_H

// The two pictures, where every cell of every panel sits on the screen, and
// the drawing of each frame onto the screen surface.

#include "schemes/schemes.h"

#include <SDL.h>

// Read from data/ in the working directory, or from the folder that the
// build's STICKSCOPE_DATA_DIR names.
extern const char* const BACKGROUND_FILE;
extern const char* const MARKER_FILE;

// The pictures, colour-keyed and converted to the screen's pixel format.
extern SDL_Surface* background;
extern SDL_Surface* marker;

struct CellLayout {
    // Where each cell's marker is drawn, indexed [row][panel] like lit_table.
    SDL_Rect cell_pos[LIT_ROWS][PANEL_COUNT];
    // The top-left 9x9 piece of the marker: the sixteen-way panel's marker.
    SDL_Rect small_marker_src;
};

extern CellLayout cell_layout;

// Loads both pictures against the pixel format of `screen`, the background
// first. On failure writes one line to standard error naming the file and
// SDL's reason, and returns false; whatever was loaded stays set, for
// release_images.
bool load_images(SDL_Surface* screen);

// The picture in `path`, with its colour key set and converted to the
// screen's pixel format; null when it cannot be loaded or converted, with
// SDL's reason in SDL_GetError.
SDL_Surface* load_keyed_image(SDL_Surface* screen, const char* path);

void fill_cell_layout();

// Draws the background and the marker at every lit cell, then presents the
// frame.
void draw_panels(SDL_Surface* screen);

// draw_panels without the present.
void draw_frame(SDL_Surface* screen);

// Frees the marker, then the background.
void release_images();

#endif
