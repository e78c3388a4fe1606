/* The picture loader of the browser build: SDL_image 1.2's IMG_Load for PNG,
 * decoded by libpng. */

#ifndef _SDL_IMAGE_H
#define _SDL_IMAGE_H

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The PNG in `file` as SDL_image 1.2.12 returns it: a palette or greyscale
 * picture as an 8-bit software surface with the file's palette or a grey
 * ramp, RGB as 24 bits, one with alpha (or a palette's translucent entries)
 * as 32 bits with masks 0xff, 0xff00, 0xff0000 and 0xff000000 (red in the
 * first byte); a tRNS chunk's single transparent entry or colour as the
 * colour key. Other formats, files that end early, pictures of more than
 * 1024 x 1024 pixels and whatever libpng finds damaged are refused: null,
 * with the reason in SDL_GetError. */
extern DECLSPEC SDL_Surface *SDLCALL IMG_Load(const char *file);

/* The same, read from src, which is closed afterwards if freesrc is not 0. */
extern DECLSPEC SDL_Surface *SDLCALL IMG_Load_RW(SDL_RWops *src, int freesrc);

#define IMG_GetError SDL_GetError

#ifdef __cplusplus
}
#endif

#endif /* _SDL_IMAGE_H */
