/* What the browser's SDL backends share. */

#ifndef _SDL_web_h
#define _SDL_web_h

/* Called by the video driver whenever it has put a frame on the canvas: the
 * clock's next reading does not wait (SDL_webtimer.c). */
extern void WEB_FrameShown(void);

#endif /* _SDL_web_h */
