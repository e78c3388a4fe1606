/* IMG_Load with libpng and zlib, as SDL_image decodes PNG, for 8-bit RGB
 * PNGs only: for those the surface is laid out as SDL_image's (neither
 * applies a gAMA chunk). Every other kind is refused once libpng has read
 * the chunks before the image data, rather than drawn differently; so is a
 * picture over the page's memory limit, and whatever libpng finds damaged,
 * each with a one-line reason in SDL_GetError. */

#include "SDL_image.h"

#include <png.h>

#define SIGNATURE_SIZE 8
#define CHUNK_HEAD 8
#define RGB_DEPTH 8

/* The most pixels a picture may have, checked from IHDR before the pixels
 * are allocated: its surface (3 MiB) and the copy the program converts it to
 * (2 MiB), for both pictures, fit in the page's 16 MiB heap. */
#define MAX_SIDE 1024
#define MAX_PIXELS (MAX_SIDE * MAX_SIDE)

static const Uint8 PNG_SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

/* How far libpng has read, and what it means that the file ends there. */
enum stage { BEFORE_IMAGE_DATA, IN_IMAGE_DATA, AFTER_IMAGE_DATA };
static const char *const ENDS_EARLY[] = {
	"a PNG file without image data (it ends before its IDAT chunk)",
	"a damaged PNG file (it ends inside its image data)",
	"a damaged PNG file (it ends before its IEND chunk)",
};

struct reading {
	SDL_RWops *src;
	enum stage stage;
};

/* PNG's colour types, as its IHDR chunk gives them. */
static const char *colour_type_name(int type)
{
	switch (type) {
	case PNG_COLOR_TYPE_GRAY: return "greyscale";
	case PNG_COLOR_TYPE_RGB: return "RGB";
	case PNG_COLOR_TYPE_PALETTE: return "palette";
	case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
	case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
	default: return "unknown colour type";
	}
}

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

/* Whether the picture libpng has read up to its image data is one this
 * loader reads; otherwise sets the error. */
static int is_readable(png_structp png, png_infop info)
{
	const png_uint_32 width = png_get_image_width(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	const int depth = png_get_bit_depth(png, info);
	const int type = png_get_color_type(png, info);
	const char *kind = colour_type_name(type);
	const int is_rgb = type == PNG_COLOR_TYPE_RGB && depth == RGB_DEPTH;
	if (is_rgb && png_get_valid(png, info, PNG_INFO_tRNS))
		kind = "RGB with a transparent colour (tRNS)";
	else if (is_rgb && width <= MAX_PIXELS / height)
		return 1;
	else if (is_rgb) {
		SDL_SetError("a picture of %d x %d pixels, over the page's limit of %d pixels (%d x %d)",
			     (int)width, (int)height, MAX_PIXELS, MAX_SIDE, MAX_SIDE);
		return 0;
	}
	SDL_SetError("only 8-bit RGB PNGs without a transparent colour are supported, not %d-bit %s",
		     depth, kind);
	return 0;
}

/* Each row of the picture, over every pass of an interlaced one, straight
 * into the surface. */
static void read_rows(png_structp png, png_infop info, SDL_Surface *surface)
{
	int passes = png_set_interlace_handling(png);
	int y;
	png_read_update_info(png, info);
	while (passes-- > 0)
		for (y = 0; y < surface->h; ++y)
			png_read_row(png, (Uint8 *)surface->pixels + y * surface->pitch, NULL);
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
		/* Every ancillary chunk but tRNS is read past unread, as nothing
		 * here uses one: a text chunk that claims megabytes is never
		 * allocated. */
		png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, -1);
		png_read_info(png, info);
		if (is_readable(png, info))
			surface = SDL_CreateRGBSurface(SDL_SWSURFACE, png_get_image_width(png, info),
						       png_get_image_height(png, info), 24, 0x0000ff,
						       0x00ff00, 0xff0000, 0);
		if (surface) {
			reading.stage = IN_IMAGE_DATA;
			read_rows(png, info, surface);
			reading.stage = AFTER_IMAGE_DATA;
			png_read_end(png, NULL);
		}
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
