#ifndef STICKSCOPE_HEADLESS_DUMMY_SCREEN_H
#define STICKSCOPE_HEADLESS_DUMMY_SCREEN_H

// The 320x240 16-bit screen on SDL's dummy video driver, and its pixels.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

// Magenta, in none of the pictures: what the screen holds where nothing is drawn.
const Uint16 SENTINEL = 0xf81f;

// Null, with SDL's reason in SDL_GetError, when SDL cannot start.
inline SDL_Surface* open_dummy_screen(Uint32 subsystems = SDL_INIT_VIDEO)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(subsystems) != 0)
        return nullptr;
    return SDL_SetVideoMode(320, 240, 16, 0);
}

// Read with the surface locked, as SDL asks: an RLE-accelerated surface has
// its pixels only while it is locked.
inline Uint16 pixel(SDL_Surface* surface, int x, int y)
{
    if (SDL_LockSurface(surface) != 0) {
        std::fprintf(stderr, "cannot lock a surface: %s\n", SDL_GetError());
        std::abort();
    }
    const Uint16 value = static_cast<const Uint16*>(surface->pixels)[y * surface->pitch / 2 + x];
    SDL_UnlockSurface(surface);
    return value;
}

inline Uint16 rgb565(int r, int g, int b)
{
    return static_cast<Uint16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

#endif
