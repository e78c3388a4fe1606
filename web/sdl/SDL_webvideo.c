/* SDL 1.2's video and event driver for a web browser: the screen is a
 * 16-bit software surface of which each updated rectangle's pixels that
 * changed are converted to RGBA and put on the page's canvas (Module.canvas),
 * so that a frame like the one before costs the browser no drawing; and the
 * keyboard reaches SDL as
 * key events by key position (KeyboardEvent.code), so that a key sits in the
 * same place on every keyboard layout. Keys held when the page loses the
 * focus or is hidden are released. */

#include "SDL_config.h"

#include "SDL_video.h"
#include "SDL_mouse.h"
#include "SDL_sysvideo.h"
#include "SDL_pixels_c.h"
#include "SDL_events_c.h"

#include "SDL_web.h"

#include <emscripten.h>

/* SDL's drivers name their device "this". */
#undef _THIS
#define _THIS SDL_VideoDevice *this

#define WEB_DRIVER_NAME "web"

/* What the page's key listeners queue for PumpEvents, one number an event:
 * a key's SDLKey times two, plus one when it went down; or these. */
#define WEB_NO_EVENT (-1)
#define WEB_RELEASE_ALL (-2)

struct SDL_PrivateVideoData {
	Uint16 *pixels;
	Uint16 *shown;		/* the screen as the canvas shows it */
	int canvas_blank;	/* nothing put on the canvas since the mode was set */
	Uint8 *rgba;
	Uint32 *rgba_of;	/* the RGBA bytes of every 16-bit pixel value */
};

/* SDL draws a cursor of its own into the screen unless the driver shows one;
 * the browser shows the page's, and nothing is drawn. */
struct WMcursor {
	int unused;
};

#define PIXEL_VALUES 65536

EM_JS(void, web_listen, (), {
	var state = { queue: [] };
	Module["webSDL"] = state;
	var letter = /^Key([A-Z])$/;
	var digit = /^Digit([0-9])$/;
	var keypad = /^Numpad([0-9])$/;
	/* Tab, Enter and Space stay the page's, to reach and press its button. */
	var named = { Escape: 27, ArrowUp: 273, ArrowDown: 274, ArrowRight: 275, ArrowLeft: 276 };
	function sym(code) {
		var m;
		if ((m = letter.exec(code))) return m[1].toLowerCase().charCodeAt(0);
		if ((m = digit.exec(code))) return 48 + Number(m[1]);
		if ((m = keypad.exec(code))) return 256 + Number(m[1]);
		return named.hasOwnProperty(code) ? named[code] : 0;
	}
	function key(down) {
		return function(event) {
			var s = sym(event.code);
			if (!s) return;
			if (!event.ctrlKey && !event.metaKey && !event.altKey) event.preventDefault();
			if (!event.repeat) state.queue.push(s * 2 + (down ? 1 : 0));
		};
	}
	function releaseAll() { state.queue.push(-2); }
	window.addEventListener("keydown", key(true));
	window.addEventListener("keyup", key(false));
	window.addEventListener("blur", releaseAll);
	document.addEventListener("visibilitychange", function() {
		if (document.visibilityState === "hidden") releaseAll();
	});
});

EM_JS(int, web_next_event, (), {
	var queue = Module["webSDL"].queue;
	return queue.length ? queue.shift() : -1;
});

EM_JS(void, web_open_canvas, (int width, int height), {
	var canvas = Module["canvas"];
	canvas.width = width;
	canvas.height = height;
	var context = canvas.getContext("2d");
	var state = Module["webSDL"];
	state.context = context;
	state.image = context.createImageData(width, height);
});

/* Every frame is put, if only as an empty rectangle, which changes nothing:
 * each frame reaches the canvas in its turn, where the page's tests and
 * timing count them. */
EM_JS(void, web_put_rect, (const Uint8 *rgba, int x, int y, int w, int h), {
	var state = Module["webSDL"];
	var image = state.image;
	var row = image.width * 4;
	image.data.set(HEAPU8.subarray(rgba + y * row, rgba + (y + h) * row), y * row);
	state.context.putImageData(image, 0, 0, x, y, w, h);
});

EM_JS(void, web_set_title, (const char *title), {
	document.title = UTF8ToString(title);
});

static void fill_rgba_of(Uint32 *rgba_of, const SDL_PixelFormat *format)
{
	Uint32 value;
	Uint8 r, g, b;
	for (value = 0; value < PIXEL_VALUES; ++value) {
		SDL_GetRGB(value, (SDL_PixelFormat *)format, &r, &g, &b);
		rgba_of[value] = r | (g << 8) | (b << 16) | 0xff000000u;
	}
}

static void free_buffers(_THIS)
{
	SDL_free(this->hidden->pixels);
	this->hidden->pixels = NULL;
	SDL_free(this->hidden->shown);
	this->hidden->shown = NULL;
	SDL_free(this->hidden->rgba);
	this->hidden->rgba = NULL;
	SDL_free(this->hidden->rgba_of);
	this->hidden->rgba_of = NULL;
}

static int WEB_Available(void)
{
	return 1;
}

static int WEB_VideoInit(_THIS, SDL_PixelFormat *vformat)
{
	vformat->BitsPerPixel = 16;
	vformat->BytesPerPixel = 2;
	vformat->Rmask = 0xf800;
	vformat->Gmask = 0x07e0;
	vformat->Bmask = 0x001f;
	web_listen();
	return 0;
}

static SDL_Rect **WEB_ListModes(_THIS, SDL_PixelFormat *format, Uint32 flags)
{
	return (SDL_Rect **)-1;
}

static SDL_Surface *WEB_SetVideoMode(_THIS, SDL_Surface *current, int width, int height,
				     int bpp, Uint32 flags)
{
	if (bpp != 16) {
		SDL_SetError("the browser's canvas takes 16-bit modes only, not %d-bit", bpp);
		return NULL;
	}
	current->pixels = NULL;
	free_buffers(this);
	if (!SDL_ReallocFormat(current, 16, 0xf800, 0x07e0, 0x001f, 0))
		return NULL;
	this->hidden->pixels = SDL_calloc(width * height, 2);
	this->hidden->shown = SDL_malloc(width * height * 2);
	this->hidden->rgba = SDL_malloc(width * height * 4);
	this->hidden->rgba_of = SDL_malloc(PIXEL_VALUES * sizeof(Uint32));
	if (!this->hidden->pixels || !this->hidden->shown || !this->hidden->rgba ||
	    !this->hidden->rgba_of) {
		free_buffers(this);
		SDL_OutOfMemory();
		return NULL;
	}
	fill_rgba_of(this->hidden->rgba_of, current->format);
	current->flags = SDL_SWSURFACE;
	current->w = width;
	current->h = height;
	current->pitch = width * 2;
	current->pixels = this->hidden->pixels;
	this->hidden->canvas_blank = 1;
	web_open_canvas(width, height);
	return current;
}

static int WEB_SetColors(_THIS, int firstcolor, int ncolors, SDL_Color *colors)
{
	return 0;
}

static int row_changed(_THIS, const SDL_Rect *rect, int y)
{
	const int at = y * this->screen->w + rect->x;
	return SDL_memcmp(this->hidden->pixels + at, this->hidden->shown + at, rect->w * 2) != 0;
}

/* The smallest box of rect that holds every pixel the canvas does not show
 * as it is now: empty (0 high) when it shows them all. */
static SDL_Rect changed_box(_THIS, const SDL_Rect *rect)
{
	const int width = this->screen->w;
	const Uint16 *now = this->hidden->pixels;
	const Uint16 *shown = this->hidden->shown;
	int top = rect->y, bottom = rect->y + rect->h;
	int left = rect->x + rect->w, right = rect->x;
	int x, y;
	SDL_Rect box = { 0, 0, 0, 0 };
	while (top < bottom && !row_changed(this, rect, top))
		++top;
	while (bottom > top && !row_changed(this, rect, bottom - 1))
		--bottom;
	for (y = top; y < bottom; ++y)
		for (x = rect->x; x < rect->x + rect->w; ++x)
			if (now[y * width + x] != shown[y * width + x]) {
				if (x < left)
					left = x;
				if (x >= right)
					right = x + 1;
			}
	if (top < bottom) {
		box.x = left;
		box.y = top;
		box.w = right - left;
		box.h = bottom - top;
	}
	return box;
}

/* Converts the box to RGBA and takes it as shown. */
static void convert_rect(_THIS, const SDL_Rect *rect)
{
	const int width = this->screen->w;
	const Uint32 *rgba_of = this->hidden->rgba_of;
	int x, y;
	for (y = rect->y; y < rect->y + rect->h; ++y) {
		const Uint16 *from = this->hidden->pixels + y * width;
		Uint16 *shown = this->hidden->shown + y * width;
		Uint32 *to = (Uint32 *)this->hidden->rgba + y * width;
		for (x = rect->x; x < rect->x + rect->w; ++x) {
			to[x] = rgba_of[from[x]];
			shown[x] = from[x];
		}
	}
}

static void WEB_UpdateRects(_THIS, int numrects, SDL_Rect *rects)
{
	int i, changed = 0;
	if (!this->hidden->rgba)
		return;
	for (i = 0; i < numrects; ++i) {
		const SDL_Rect box =
			this->hidden->canvas_blank ? rects[i] : changed_box(this, &rects[i]);
		convert_rect(this, &box);
		web_put_rect(this->hidden->rgba, box.x, box.y, box.w, box.h);
		changed |= box.h > 0;
	}
	this->hidden->canvas_blank = 0;
	WEB_FrameShown(changed);
}

static void WEB_VideoQuit(_THIS)
{
	if (this->screen)
		this->screen->pixels = NULL;
	free_buffers(this);
}

static int WEB_AllocHWSurface(_THIS, SDL_Surface *surface)
{
	return -1;
}

static void WEB_FreeHWSurface(_THIS, SDL_Surface *surface)
{
}

static int WEB_LockHWSurface(_THIS, SDL_Surface *surface)
{
	return 0;
}

static void WEB_UnlockHWSurface(_THIS, SDL_Surface *surface)
{
}

static void WEB_SetCaption(_THIS, const char *title, const char *icon)
{
	web_set_title(title);
}

static WMcursor *WEB_CreateWMCursor(_THIS, Uint8 *data, Uint8 *mask, int w, int h, int hot_x,
				    int hot_y)
{
	WMcursor *cursor = SDL_malloc(sizeof *cursor);
	if (!cursor)
		SDL_OutOfMemory();
	return cursor;
}

static void WEB_FreeWMCursor(_THIS, WMcursor *cursor)
{
	SDL_free(cursor);
}

static int WEB_ShowWMCursor(_THIS, WMcursor *cursor)
{
	return 1;
}

static void WEB_InitOSKeymap(_THIS)
{
}

static void WEB_PumpEvents(_THIS)
{
	int event;
	SDL_keysym keysym;
	SDL_memset(&keysym, 0, sizeof keysym);
	while ((event = web_next_event()) != WEB_NO_EVENT) {
		if (event == WEB_RELEASE_ALL) {
			SDL_ResetKeyboard();
			continue;
		}
		keysym.sym = (SDLKey)(event / 2);
		SDL_PrivateKeyboard(event % 2 ? SDL_PRESSED : SDL_RELEASED, &keysym);
	}
}

static void WEB_DeleteDevice(SDL_VideoDevice *device)
{
	SDL_free(device->hidden);
	SDL_free(device);
}

static SDL_VideoDevice *WEB_CreateDevice(int devindex)
{
	SDL_VideoDevice *device = SDL_calloc(1, sizeof *device);
	if (device)
		device->hidden = SDL_calloc(1, sizeof *device->hidden);
	if (!device || !device->hidden) {
		SDL_free(device);
		SDL_OutOfMemory();
		return NULL;
	}
	device->VideoInit = WEB_VideoInit;
	device->ListModes = WEB_ListModes;
	device->SetVideoMode = WEB_SetVideoMode;
	device->SetColors = WEB_SetColors;
	device->UpdateRects = WEB_UpdateRects;
	device->VideoQuit = WEB_VideoQuit;
	device->AllocHWSurface = WEB_AllocHWSurface;
	device->LockHWSurface = WEB_LockHWSurface;
	device->UnlockHWSurface = WEB_UnlockHWSurface;
	device->FreeHWSurface = WEB_FreeHWSurface;
	device->SetCaption = WEB_SetCaption;
	device->CreateWMCursor = WEB_CreateWMCursor;
	device->FreeWMCursor = WEB_FreeWMCursor;
	device->ShowWMCursor = WEB_ShowWMCursor;
	device->InitOSKeymap = WEB_InitOSKeymap;
	device->PumpEvents = WEB_PumpEvents;
	device->free = WEB_DeleteDevice;
	return device;
}

/* In the dummy driver's slot of SDL's list (see SDL_config.h). */
VideoBootStrap DUMMY_bootstrap = {
	WEB_DRIVER_NAME, "web browser canvas", WEB_Available, WEB_CreateDevice
};
