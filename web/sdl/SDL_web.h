/* What the browser's SDL backends share. */

#ifndef _SDL_web_h
#define _SDL_web_h

/* Called by the video driver whenever it has put a frame on the canvas;
 * `changed` tells whether the frame changed what the canvas shows. The
 * clock's next reading does not wait (SDL_webtimer.c). */
extern void WEB_FrameShown(int changed);

#endif /* _SDL_web_h */
