/* IMG_Load with stb_image's PNG decoder, for 8-bit RGB PNGs only: for
 * those, stb_image and SDL_image's libpng give the same pixels (neither
 * applies a gAMA chunk), and the surface is laid out as SDL_image's. Every
 * other kind is refused before decoding rather than drawn differently. */

#include "SDL_image.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ASSERT(x) ((void)0)
#define STBI_MALLOC SDL_malloc
#define STBI_REALLOC SDL_realloc
#define STBI_FREE SDL_free
#include <stb_image.h>

#define SIGNATURE_SIZE 8
#define CHUNK_HEAD 8
#define CHUNK_CRC 4
#define IHDR_SIZE 13
#define RGB_COLOUR_TYPE 2
#define RGB_DEPTH 8

static const Uint8 PNG_SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

/* PNG's colour types, as its IHDR chunk gives them. */
static const char *colour_type_name(int type)
{
	switch (type) {
	case 0: return "greyscale";
	case 2: return "RGB";
	case 3: return "palette";
	case 4: return "greyscale with alpha";
	case 6: return "RGBA";
	default: return "unknown colour type";
	}
}

static Uint32 big_endian_32(const Uint8 *bytes)
{
	return ((Uint32)bytes[0] << 24) | ((Uint32)bytes[1] << 16) | ((Uint32)bytes[2] << 8) | bytes[3];
}

static int refuse(const char *what, int depth)
{
	SDL_SetError("only 8-bit RGB PNGs without a transparent colour are supported, not %d-bit %s",
		     depth, what);
	return 0;
}

/* Whether the PNG in data is of the one kind this loader reads; otherwise
 * sets the error. Looks at IHDR and at every chunk before the first IDAT. */
static int is_readable_kind(const Uint8 *data, size_t size)
{
	size_t at = SIGNATURE_SIZE;
	int depth, type;
	if (size < SIGNATURE_SIZE || SDL_memcmp(data, PNG_SIGNATURE, SIGNATURE_SIZE) != 0) {
		SDL_SetError("not a PNG file");
		return 0;
	}
	if (size < at + CHUNK_HEAD + IHDR_SIZE || SDL_memcmp(data + at + 4, "IHDR", 4) != 0) {
		SDL_SetError("a PNG file without its IHDR chunk");
		return 0;
	}
	depth = data[at + CHUNK_HEAD + 8];
	type = data[at + CHUNK_HEAD + 9];
	if (type != RGB_COLOUR_TYPE || depth != RGB_DEPTH)
		return refuse(colour_type_name(type), depth);
	/* A chunk is read only when its head and CRC are there; at never passes
	 * size. */
	while (size - at >= CHUNK_HEAD + CHUNK_CRC) {
		const Uint32 length = big_endian_32(data + at);
		const Uint8 *name = data + at + 4;
		if (SDL_memcmp(name, "IDAT", 4) == 0)
			return 1;
		if (SDL_memcmp(name, "tRNS", 4) == 0)
			return refuse("RGB with a transparent colour (tRNS)", depth);
		if (length > size - at - CHUNK_HEAD - CHUNK_CRC)
			break;
		at += CHUNK_HEAD + length + CHUNK_CRC;
	}
	SDL_SetError("a PNG file without image data");
	return 0;
}

/* The whole of src, which is closed; null with the error set on failure. */
static Uint8 *read_all(SDL_RWops *src, size_t *size)
{
	const int end = SDL_RWseek(src, 0, RW_SEEK_END);
	Uint8 *data = NULL;
	if (end >= 0 && SDL_RWseek(src, 0, RW_SEEK_SET) == 0)
		data = SDL_malloc(end > 0 ? end : 1);
	if (!data)
		SDL_SetError("cannot read the file");
	else if (SDL_RWread(src, data, 1, end) != end) {
		SDL_SetError("cannot read the file");
		SDL_free(data);
		data = NULL;
	}
	*size = end;
	SDL_RWclose(src);
	return data;
}

static SDL_Surface *rgb_surface(const Uint8 *rgb, int width, int height)
{
	int y;
	SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000ff,
						    0x00ff00, 0xff0000, 0);
	if (!surface)
		return NULL;
	for (y = 0; y < height; ++y)
		SDL_memcpy((Uint8 *)surface->pixels + y * surface->pitch, rgb + y * width * 3,
			   width * 3);
	return surface;
}

SDL_Surface *IMG_Load(const char *file)
{
	SDL_RWops *src = SDL_RWFromFile(file, "rb");
	SDL_Surface *surface = NULL;
	Uint8 *data, *rgb;
	size_t size;
	int width, height, channels;
	if (!src)
		return NULL;
	data = read_all(src, &size);
	if (!data)
		return NULL;
	if (is_readable_kind(data, size)) {
		rgb = stbi_load_from_memory(data, (int)size, &width, &height, &channels, 3);
		if (!rgb)
			SDL_SetError("a damaged PNG file (%s)", stbi_failure_reason());
		else
			surface = rgb_surface(rgb, width, height);
		stbi_image_free(rgb);
	}
	SDL_free(data);
	return surface;
}
