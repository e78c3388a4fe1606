/* The picture loader of the browser build: SDL_image 1.2's IMG_Load for the
 * one kind of PNG the program's pictures are, decoded by libpng. */

#ifndef _SDL_IMAGE_H
#define _SDL_IMAGE_H

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 8-bit RGB PNG in `file` as SDL_image 1.2.12 returns it: a 24-bit
 * software surface with masks 0xff, 0xff00 and 0xff0000 (red in the first
 * byte), no colour key. Other kinds (palette, greyscale, alpha, a tRNS
 * colour, other depths), other formats, pictures of more than 1024 x 1024
 * pixels and whatever libpng finds damaged are refused: null, with the
 * reason in SDL_GetError. */
extern DECLSPEC SDL_Surface *SDLCALL IMG_Load(const char *file);

/* The same, read from src, which is closed afterwards if freesrc is not 0. */
extern DECLSPEC SDL_Surface *SDLCALL IMG_Load_RW(SDL_RWops *src, int freesrc);

#define IMG_GetError SDL_GetError

#ifdef __cplusplus
}
#endif

#endif /* _SDL_IMAGE_H */
