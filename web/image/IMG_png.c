/* IMG_Load with libpng and zlib, as SDL_image 1.2.12 decodes PNG: the same
 * transformations asked of libpng (16-bit channels cut to 8, pixels of 1, 2
 * and 4 bits unpacked to a byte, greyscale expanded, a tRNS chunk made a
 * colour key or an alpha channel), into the same surface, palette and
 * colour key, for every kind of PNG. What libpng finds damaged is refused,
 * as SDL_image refuses it; so is a file that ends early, which SDL_image
 * reads on past, and a picture over the page's memory limit. Each refusal
 * leaves a one-line reason in SDL_GetError. */

#include "SDL_image.h"

#include <png.h>

#define SIGNATURE_SIZE 8
#define CHUNK_HEAD 8
#define FULLY_TRANSPARENT 0
#define OPAQUE 255

/* The most pixels a picture may have, checked from IHDR before the pixels
 * are allocated: its surface (at most 4 MiB, at 32 bits) and the 16-bit copy
 * the program converts it to (2 MiB), for both pictures, fit in the page's
 * 16 MiB heap. */
#define MAX_SIDE 1024
#define MAX_PIXELS (MAX_SIDE * MAX_SIDE)

static const Uint8 PNG_SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

/* How far libpng has read, and what it means that the file ends there. */
enum stage { BEFORE_IMAGE_DATA, IN_IMAGE_DATA };
static const char *const ENDS_EARLY[] = {
	"a PNG file without image data (it ends before its IDAT chunk)",
	"a damaged PNG file (it ends inside its image data)",
};

struct reading {
	SDL_RWops *src;
	enum stage stage;
};

/* What a tRNS chunk gives the surface, as SDL_image reads it. */
enum key_kind { NO_KEY, KEY_INDEX, KEY_COLOUR };
struct key {
	enum key_kind kind;
	int index;            /* KEY_INDEX: the palette entry */
	png_color_16p colour; /* KEY_COLOUR: the tRNS colour */
};

/* libpng's reason (it writes a chunk's name with its unprintable bytes in
 * hexadecimal), then back to the setjmp in decode. */
static void refuse_damaged(png_structp png, png_const_charp message)
{
	SDL_SetError("a damaged PNG file (%s)", message);
	png_longjmp(png, 1);
}

/* What libpng reads past (an ancillary chunk's bad CRC, say), SDL_image
 * reads past too. */
static void ignore_warning(png_structp png, png_const_charp message)
{
	(void)png;
	(void)message;
}

static void read_bytes(png_structp png, png_bytep into, png_size_t size)
{
	struct reading *reading = (struct reading *)png_get_io_ptr(png);
	if (SDL_RWread(reading->src, into, 1, (int)size) != (int)size) {
		SDL_SetError("%s", ENDS_EARLY[reading->stage]);
		png_longjmp(png, 1);
	}
}

/* Whether src starts with the PNG signature and an IHDR chunk's head;
 * otherwise sets the error. Leaves src just after the signature. */
static int starts_as_png(SDL_RWops *src)
{
	Uint8 head[SIGNATURE_SIZE + CHUNK_HEAD];
	const int got = SDL_RWread(src, head, 1, sizeof head);
	if (got < SIGNATURE_SIZE || SDL_memcmp(head, PNG_SIGNATURE, SIGNATURE_SIZE) != 0) {
		SDL_SetError("not a PNG file");
		return 0;
	}
	if (got < (int)sizeof head || SDL_memcmp(head + SIGNATURE_SIZE + 4, "IHDR", 4) != 0) {
		SDL_SetError("a PNG file without its IHDR chunk");
		return 0;
	}
	if (SDL_RWseek(src, SIGNATURE_SIZE - got, RW_SEEK_CUR) < 0) {
		SDL_SetError("cannot read the file");
		return 0;
	}
	return 1;
}

/* Whether the picture fits the page's limit; otherwise sets the error. */
static int within_limit(png_structp png, png_infop info)
{
	const png_uint_32 width = png_get_image_width(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	if (width <= MAX_PIXELS / height)
		return 1;
	SDL_SetError("a picture of %d x %d pixels, over the page's limit of %d pixels (%d x %d)",
		     (int)width, (int)height, MAX_PIXELS, MAX_SIDE, MAX_SIDE);
	return 0;
}

/* A palette's tRNS that leaves every entry opaque but one fully transparent
 * one makes that entry the key (no key if none is transparent); any other
 * is expanded with the palette into an alpha channel. Every other kind
 * keeps the tRNS colour for its key. */
static struct key read_transparency(png_structp png, png_infop info)
{
	struct key key = {NO_KEY, -1, NULL};
	png_bytep alphas = NULL;
	int count = 0;
	int entry;
	if (!png_get_valid(png, info, PNG_INFO_tRNS))
		return key;
	png_get_tRNS(png, info, &alphas, &count, &key.colour);
	if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
		key.kind = KEY_COLOUR;
		return key;
	}
	for (entry = 0; entry < count; ++entry) {
		if (alphas[entry] == FULLY_TRANSPARENT && key.index < 0)
			key.index = entry;
		else if (alphas[entry] != OPAQUE)
			break;
	}
	if (entry < count)
		png_set_expand(png);
	else if (key.index >= 0)
		key.kind = KEY_INDEX;
	return key;
}

/* The transformations SDL_image asks for; the tRNS chunk's key. */
static struct key transform(png_structp png, png_infop info)
{
	const int type = png_get_color_type(png, info);
	struct key key;
	png_set_strip_16(png);
	png_set_packing(png);
	if (type == PNG_COLOR_TYPE_GRAY)
		png_set_expand(png);
	key = read_transparency(png, info);
	if (type == PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_gray_to_rgb(png);
	return key;
}

/* The surface for what libpng gives once transformed: a byte a channel,
 * red first in memory (the page is little-endian), alpha in a fourth; a
 * palette surface has no masks. */
static SDL_Surface *create_surface(png_structp png, png_infop info)
{
	const int channels = png_get_channels(png, info);
	const int has_masks = png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE;
	return SDL_CreateRGBSurface(SDL_SWSURFACE, png_get_image_width(png, info),
				    png_get_image_height(png, info),
				    png_get_bit_depth(png, info) * channels, has_masks ? 0x000000ff : 0,
				    has_masks ? 0x0000ff00 : 0, has_masks ? 0x00ff0000 : 0,
				    has_masks && channels == 4 ? 0xff000000 : 0);
}

/* The tRNS colour's channels are taken as SDL_image takes them, each cut to
 * its low byte (a 16-bit picture's among them). */
static void set_key(SDL_Surface *surface, struct key key)
{
	if (key.kind == KEY_COLOUR)
		SDL_SetColorKey(surface, SDL_SRCCOLORKEY,
				SDL_MapRGB(surface->format, (Uint8)key.colour->red,
					   (Uint8)key.colour->green, (Uint8)key.colour->blue));
	else if (key.kind == KEY_INDEX)
		SDL_SetColorKey(surface, SDL_SRCCOLORKEY, (Uint32)key.index);
}

/* Each row of the picture, over every pass of an interlaced one, straight
 * into the surface. */
static void read_rows(png_structp png, SDL_Surface *surface, int passes)
{
	int y;
	while (passes-- > 0)
		for (y = 0; y < surface->h; ++y)
			png_read_row(png, (Uint8 *)surface->pixels + y * surface->pitch, NULL);
}

/* A greyscale picture's palette is a ramp from black; a palette picture's
 * is the file's. */
static void set_palette(png_structp png, png_infop info, SDL_Surface *surface)
{
	SDL_Palette *palette = surface->format->palette;
	png_colorp colours = NULL;
	int count = 0;
	int entry;
	if (!palette)
		return;
	if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
		palette->ncolors = 256;
		for (entry = 0; entry < 256; ++entry)
			palette->colors[entry].r = palette->colors[entry].g =
			    palette->colors[entry].b = (Uint8)entry;
		return;
	}
	png_get_PLTE(png, info, &colours, &count);
	if (count <= 0)
		return;
	palette->ncolors = count;
	for (entry = 0; entry < count; ++entry) {
		palette->colors[entry].r = colours[entry].red;
		palette->colors[entry].g = colours[entry].green;
		palette->colors[entry].b = colours[entry].blue;
	}
}

/* Reads the picture, setting *surface as soon as it exists, so that it is
 * freed if libpng jumps back. Reading stops with the last row, as
 * SDL_image's does: what follows the image data is not read. */
static void read_picture(png_structp png, png_infop info, struct reading *reading,
			 SDL_Surface *volatile *surface)
{
	struct key key;
	int passes;
	png_read_info(png, info);
	if (!within_limit(png, info))
		return;
	key = transform(png, info);
	passes = png_set_interlace_handling(png);
	png_read_update_info(png, info);
	*surface = create_surface(png, info);
	if (!*surface)
		return;
	set_key(*surface, key);
	reading->stage = IN_IMAGE_DATA;
	read_rows(png, *surface, passes);
	set_palette(png, info, *surface);
}

/* The PNG in src, whose signature has been read; null with the error set. */
static SDL_Surface *decode(SDL_RWops *src)
{
	struct reading reading;
	SDL_Surface *volatile surface = NULL;
	png_infop info = NULL;
	png_structp png =
	    png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, refuse_damaged, ignore_warning);
	if (png)
		info = png_create_info_struct(png);
	if (!info) {
		SDL_SetError("out of memory to read a PNG file");
		png_destroy_read_struct(&png, NULL, NULL);
		return NULL;
	}
	reading.src = src;
	reading.stage = BEFORE_IMAGE_DATA;
	if (setjmp(png_jmpbuf(png)) == 0) {
		png_set_read_fn(png, &reading, read_bytes);
		png_set_sig_bytes(png, SIGNATURE_SIZE);
		/* Every ancillary chunk but tRNS is read past unread, as no
		 * transformation here uses one: a text chunk that claims
		 * megabytes is never allocated. */
		png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, -1);
		read_picture(png, info, &reading, &surface);
	} else {
		SDL_FreeSurface(surface);
		surface = NULL;
	}
	png_destroy_read_struct(&png, &info, NULL);
	return surface;
}

SDL_Surface *IMG_Load_RW(SDL_RWops *src, int freesrc)
{
	SDL_Surface *surface = NULL;
	if (!src) {
		SDL_SetError("no file to read");
		return NULL;
	}
	if (starts_as_png(src))
		surface = decode(src);
	if (freesrc)
		SDL_RWclose(src);
	return surface;
}

SDL_Surface *IMG_Load(const char *file)
{
	SDL_RWops *src = SDL_RWFromFile(file, "rb");
	return src ? IMG_Load_RW(src, 1) : NULL;
}
