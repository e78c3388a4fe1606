// The browser build's IMG_Load, run under node in the page's heap: each kind
// of PNG gives the surface SDL_image 1.2.12 gives for it, written out here by
// hand (depth, masks, flags, colour key, palette, each pixel's value); every
// damaged file and every picture over the loader's limit is refused with a
// reason of its own that says why, in one printable line; no load, read or
// refused, leaves anything allocated; a chunk the loader does not use is
// never allocated; and the heap holds the program's two pictures at the
// limit.
//
//     node image_loader_test.js FIXTURE_DIR

#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// How SDL_image lays out each kind, a byte a channel, red first in memory.
enum Layout {
    PALETTE,   // 8 bits, the file's palette
    GREY,      // 8 bits, masks as for RGB, a ramp palette from black
    GREY_TRNS, // 16 bits, grey in the low byte, alpha in the high, RGB's masks
    RGB,       // 24 bits
    RGBA,      // 32 bits, with an alpha channel
};

struct Format {
    int bits;
    Uint32 rmask, gmask, bmask, amask;
};

const Format FORMATS[] = {
    {8, 0, 0, 0, 0},
    {8, 0xff, 0xff00, 0xff0000, 0},
    {16, 0xff, 0xff00, 0xff0000, 0},
    {24, 0xff, 0xff00, 0xff0000, 0},
    {32, 0xff, 0xff00, 0xff0000, 0xff000000},
};

constexpr Uint32 rgb(Uint32 r, Uint32 g, Uint32 b)
{
    return r | g << 8 | b << 16;
}
constexpr Uint32 rgba(Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    return rgb(r, g, b) | a << 24;
}

const Uint32 NO_KEY = 0xffffffff;

struct Readable {
    const char* file;
    int width, height;
    Layout layout;
    std::vector<Uint32> pixels; // each pixel's value, row by row, or one for every pixel
    Uint32 key = NO_KEY;
    std::vector<SDL_Color> palette = {}; // a PALETTE picture's, whole
};

struct Refused {
    const char* file;
    const char* reason; // a part of SDL_GetError's text
};

// palette.png's: entry 0 the key colour, entry 2 the same, entry 1 black.
std::vector<SDL_Color> fixture_palette()
{
    std::vector<SDL_Color> colours = {
        {200, 40, 40, 0}, {0, 0, 0, 0}, {200, 40, 40, 0}, {255, 255, 255, 0}};
    colours.resize(256, {90, 90, 90, 0});
    return colours;
}

const std::vector<SDL_Color> THREE = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
const std::vector<Uint32> HAND_ROWS = {rgb(0, 0, 200), rgb(0, 1, 200)};

const Readable READABLE[] = {
    {"rgb.png",
     6,
     1,
     RGB,
     {rgb(0, 0, 0), rgb(7, 3, 7), rgb(8, 0, 0), rgb(0, 4, 0), rgb(0, 0, 8), rgb(255, 255, 255)}},
    {"rgb_hand.png", 1, 2, RGB, HAND_ROWS},
    {"small_marker.png", 5, 5, RGB, {rgb(255, 255, 0)}},
    {"interlaced.png",
     2,
     2,
     RGB,
     {rgb(10, 20, 30), rgb(40, 50, 60), rgb(70, 80, 90), rgb(100, 110, 120)}},
    {"long_comment.png", 1, 2, RGB, HAND_ROWS},
    // The image data is whole; what would follow it is not read.
    {"no_iend.png", 1, 2, RGB, HAND_ROWS},
    // The high byte of each channel.
    {"rgb16.png", 2, 1, RGB, {rgb(0, 2, 4), rgb(6, 8, 10)}},
    {"trns.png", 3, 2, RGB, {rgb(10, 20, 30)}, rgb(10, 20, 30)},
    // The key is the low byte of each of the tRNS colour's channels.
    {"rgb16_trns.png", 1, 1, RGB, {rgb(0x12, 0x56, 0x9a)}, rgb(0x34, 0x78, 0xbc)},
    {"rgba.png",
     4,
     1,
     RGBA,
     {rgba(0, 0, 0, 255), rgba(7, 3, 7, 0), rgba(255, 255, 255, 0), rgba(40, 200, 40, 128)}},
    {"grey_alpha.png", 2, 1, RGBA, {rgba(90, 90, 90, 255)}},
    {"grey.png", 5, 1, GREY, {0, 3, 4, 8, 255}},
    {"grey_1bit.png", 8, 1, GREY, {255, 0, 255, 255, 0, 0, 0, 0}},
    {"grey_4bit.png", 3, 1, GREY, {0, 85, 255}},
    {"grey16.png", 2, 1, GREY, {0x12, 0xfe}},
    // Its tRNS made an alpha channel; the key is black's value, 0.
    {"grey_trns.png", 2, 1, GREY_TRNS, {0x0007, 0xff09}, 0},
    {"palette.png", 4, 1, PALETTE, {0, 1, 2, 3}, NO_KEY, fixture_palette()},
    {"palette_2bit.png",
     4,
     1,
     PALETTE,
     {3, 2, 1, 0},
     NO_KEY,
     {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {9, 10, 11, 0}}},
    // One entry fully transparent, the others opaque: that entry is the key.
    {"palette_key.png", 3, 1, PALETTE, {0, 1, 2}, 1, THREE},
    {"palette_opaque_trns.png", 3, 1, PALETTE, {0, 1, 2}, NO_KEY, THREE},
    // Any other tRNS: the palette expanded, entries past the tRNS opaque.
    {"palette_translucent.png",
     3,
     1,
     RGBA,
     {rgba(10, 20, 30, 255), rgba(40, 50, 60, 128), rgba(70, 80, 90, 255)}},
    {"palette_two_transparent.png",
     3,
     1,
     RGBA,
     {rgba(10, 20, 30, 0), rgba(40, 50, 60, 0), rgba(70, 80, 90, 255)}},
    {"at_limit.png", 1024, 1024, RGBA, {rgba(1, 2, 3, 4)}},
};

const Refused REFUSED[] = {
    {"not_a_picture.png", "without its IHDR chunk"},
    {"signature_only.png", "a PNG file without its IHDR chunk"},
    {"cut_at_9.png", "a PNG file without its IHDR chunk"},
    {"cut_at_12.png", "a PNG file without its IHDR chunk"},
    {"cut_at_15.png", "a PNG file without its IHDR chunk"},
    {"truncated.png", "damaged PNG"},
    {"cut_before_image_data.png", "without image data"},
    {"empty.png", "not a PNG file"},
    {"no_such_file.png", "Couldn't open"},
    {"cut_inside_chunk.png", "without image data (it ends before its IDAT chunk)"},
    {"huge_idat_length.png", "damaged PNG file (it ends inside its image data)"},
    {"idat_length_2g.png", "damaged PNG file (PNG unsigned integer out of range)"},
    {"deflate_type3.png", "damaged PNG file (IDAT: invalid block type)"},
    {"unprintable_chunk_name.png", "damaged PNG file ([01]b[1B][FF]: invalid chunk type)"},
    {"bad_ihdr_crc.png", "damaged PNG file (IHDR: CRC error)"},
    {"bad_idat_crc.png", "damaged PNG file (IDAT: CRC error)"},
    {"bad_adler.png", "damaged PNG file (IDAT: incorrect data check)"},
    {"flipped_pixel.png", "damaged PNG file (IDAT: incorrect data check)"},
    {"cgbi.png", "without its IHDR chunk"},
    {"over_limit.png",
     "a picture of 1400 x 1000 pixels, over the page's limit of 1048576 pixels (1024 x 1024)"},
    {"wrapping_size.png", "a picture of 65537 x 65536 pixels, over the page's limit"},
};

// What a reason left by an earlier call would read.
const char STALE[] = "the reason of an earlier call";

int failures = 0;

void fail(const std::string& file, const std::string& what)
{
    std::printf("FAIL %s: %s\n", file.c_str(), what.c_str());
    ++failures;
}

size_t heap_in_use()
{
    return mallinfo().uordblks;
}

std::string hex(Uint32 value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

bool has_layout(const SDL_Surface* surface, const Readable& expected)
{
    const SDL_PixelFormat* f = surface->format;
    const Format& want = FORMATS[expected.layout];
    const int bytes = want.bits / 8;
    const Uint32 flags = (expected.key != NO_KEY ? SDL_SRCCOLORKEY : 0) |
                         (expected.layout == RGBA ? SDL_SRCALPHA : 0);
    return surface->w == expected.width && surface->h == expected.height &&
           f->BitsPerPixel == want.bits && f->BytesPerPixel == bytes && f->Rmask == want.rmask &&
           f->Gmask == want.gmask && f->Bmask == want.bmask && f->Amask == want.amask &&
           surface->pitch == ((expected.width * bytes + 3) & ~3) && surface->flags == flags &&
           !f->palette == (expected.layout != PALETTE && expected.layout != GREY);
}

void check_palette(const SDL_Palette* palette, const Readable& expected)
{
    std::vector<SDL_Color> want = expected.palette;
    if (expected.layout == GREY)
        for (int i = 0; i < 256; ++i)
            want.push_back({Uint8(i), Uint8(i), Uint8(i), 0});
    if (palette->ncolors != static_cast<int>(want.size()))
        return fail(expected.file, std::to_string(palette->ncolors) + " palette entries");
    for (size_t i = 0; i < want.size(); ++i) {
        const SDL_Color& c = palette->colors[i];
        if (c.r != want[i].r || c.g != want[i].g || c.b != want[i].b)
            return fail(expected.file, "palette entry " + std::to_string(i));
    }
}

void check_pixels(const SDL_Surface* surface, const Readable& expected)
{
    const int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * bytes;
            Uint32 value = 0;
            for (int i = bytes - 1; i >= 0; --i)
                value = value << 8 | p[i];
            const Uint32 want =
                expected.pixels[expected.pixels.size() == 1 ? 0 : y * expected.width + x];
            if (value != want)
                return fail(expected.file, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                               " is " + hex(value) + ", not " + hex(want));
        }
}

void check_readable(const std::string& dir, const Readable& expected)
{
    const size_t before = heap_in_use();
    SDL_Surface* surface = IMG_Load((dir + "/" + expected.file).c_str());
    if (!surface)
        return fail(expected.file, std::string("refused: ") + SDL_GetError());
    if (!has_layout(surface, expected))
        fail(expected.file,
             "not the surface SDL_image gives: " + std::to_string(surface->format->BitsPerPixel) +
                 " bits, flags " + hex(surface->flags));
    else if (expected.key != NO_KEY && surface->format->colorkey != expected.key)
        fail(expected.file, "colour key " + hex(surface->format->colorkey));
    else {
        if (surface->format->palette)
            check_palette(surface->format->palette, expected);
        check_pixels(surface, expected);
    }
    SDL_FreeSurface(surface);
    if (heap_in_use() != before)
        fail(expected.file, "read, then freed, it leaves " +
                                std::to_string(heap_in_use() - before) + " bytes allocated");
}

bool is_printable_line(const char* text)
{
    for (const char* c = text; *c; ++c)
        if (*c < ' ' || *c > '~')
            return false;
    return *text != '\0';
}

// The stack the loader is about to use, filled with what a good PNG's
// first chunk says, so that bytes a file lacks read as "IHDR" if read at
// all: a verdict on stale bytes shows.
__attribute__((noinline)) void fill_stack()
{
    volatile char below[64 << 10];
    for (size_t i = 0; i < sizeof below; ++i)
        below[i] = "IHDR"[i % 4];
}

void check_refused(const std::string& dir, const Refused& expected)
{
    const std::string file = dir + "/" + expected.file;
    SDL_SetError(STALE);
    const size_t before = heap_in_use();
    fill_stack();
    SDL_Surface* surface = IMG_Load(file.c_str());
    if (surface) {
        SDL_FreeSurface(surface);
        return fail(expected.file, "loaded");
    }
    if (heap_in_use() != before)
        fail(expected.file,
             "refused, it leaves " + std::to_string(heap_in_use() - before) + " bytes allocated");
    const std::string reason = SDL_GetError();
    if (!is_printable_line(reason.c_str()))
        fail(expected.file, "reason \"" + reason + "\" is not one printable line");
    if (reason.find(expected.reason) == std::string::npos)
        fail(expected.file, "reason \"" + reason + "\" does not say \"" + expected.reason + "\"");
}

// With only 1 MiB of the heap free, a picture with a comment of 3 MiB still
// loads: the comment is read past, not allocated.
void check_comment_not_allocated(const std::string& dir)
{
    const size_t block = 64 << 10;
    std::vector<void*> held;
    held.reserve(1024);
    while (void* p = std::malloc(block))
        held.push_back(p);
    for (size_t freed = 0; freed < (1 << 20) && !held.empty(); freed += block) {
        std::free(held.back());
        held.pop_back();
    }
    SDL_Surface* surface = IMG_Load((dir + "/big_comment.png").c_str());
    if (!surface)
        fail("big_comment.png", std::string("refused with 1 MiB free: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    for (void* p : held)
        std::free(p);
}

// The heap holds what the page holds at most if both its pictures are at the
// limit, at the largest depth: the background converted to the 16-bit
// screen's format, and the marker loaded beside it, then converted; each as
// loaded is freed once converted, as the program does.
void check_room_for_two(const std::string& dir)
{
    const std::string file = dir + "/at_limit.png";
    SDL_PixelFormat rgb565{};
    rgb565.BitsPerPixel = 16;
    rgb565.BytesPerPixel = 2;
    rgb565.Rmask = 0xf800;
    rgb565.Gmask = 0x07e0;
    rgb565.Bmask = 0x001f;
    rgb565.Rshift = 11;
    rgb565.Gshift = 5;
    rgb565.Rloss = rgb565.Bloss = 3;
    rgb565.Gloss = 2;
    rgb565.alpha = 255;
    std::vector<SDL_Surface*> converted;
    for (int picture = 0; picture < 2; ++picture) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded)
            break;
        if (SDL_Surface* copy = SDL_ConvertSurface(loaded, &rgb565, SDL_SWSURFACE))
            converted.push_back(copy);
        SDL_FreeSurface(loaded);
    }
    if (converted.size() != 2)
        fail("at_limit.png",
             std::string("no room for two pictures at the limit: ") + SDL_GetError());
    for (SDL_Surface* surface : converted)
        SDL_FreeSurface(surface);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: image_loader_test FIXTURE_DIR\n");
        return 2;
    }
    // SDL's error buffer and the C library's first allocations, before the
    // heap is watched.
    SDL_SetError(STALE);
    SDL_FreeSurface(IMG_Load((std::string(argv[1]) + "/rgb.png").c_str()));
    for (const Readable& readable : READABLE)
        check_readable(argv[1], readable);
    for (const Refused& refused : REFUSED)
        check_refused(argv[1], refused);
    check_comment_not_allocated(argv[1]);
    check_room_for_two(argv[1]);
    std::printf("%s\n", failures ? "image loader: FAILED" : "image loader: passed");
    return failures ? 1 : 0;
}
