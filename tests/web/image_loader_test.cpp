// The browser build's IMG_Load, run under node in the page's heap: an 8-bit
// RGB PNG gives the surface SDL_image 1.2.12 gives (24 bits, red in the first
// byte, rows padded to four bytes, no colour key) with the PNG's own pixels;
// every other kind, every damaged file and every picture over the loader's
// limit is refused with a reason of its own that says why, in one printable
// line.
//
//     node image_loader_test.js FIXTURE_DIR

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    Uint8 r, g, b;
};

struct Readable {
    const char* file;
    int width, height;
    std::vector<Rgb> pixels; // row by row, or one colour for every pixel
};

struct Refused {
    const char* file;
    const char* reason; // a part of SDL_GetError's text
};

const Readable READABLE[] = {
    {"rgb.png", 6, 1, {{0, 0, 0}, {7, 3, 7}, {8, 0, 0}, {0, 4, 0}, {0, 0, 8}, {255, 255, 255}}},
    {"rgb_hand.png", 1, 2, {{0, 0, 200}, {0, 1, 200}}},
    {"small_marker.png", 5, 5, {{255, 255, 0}}},
    {"interlaced.png", 2, 2, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}}},
    {"long_comment.png", 1, 2, {{0, 0, 200}, {0, 1, 200}}},
    {"at_limit.png", 1024, 1024, {{1, 2, 3}}},
};

const Refused REFUSED[] = {
    {"palette.png", "not 8-bit palette"},
    {"grey.png", "not 8-bit greyscale"},
    {"rgba.png", "not 8-bit RGBA"},
    {"rgb16.png", "not 16-bit RGB"},
    {"trns.png", "transparent colour (tRNS)"},
    {"not_a_picture.png", "without its IHDR chunk"},
    {"truncated.png", "damaged PNG"},
    {"cut_before_image_data.png", "without image data"},
    {"empty.png", "not a PNG file"},
    {"no_such_file.png", "Couldn't open"},
    {"grey_alpha.png", "not 8-bit greyscale with alpha"},
    {"cut_inside_chunk.png", "without image data (it ends before its IDAT chunk)"},
    {"huge_idat_length.png", "damaged PNG file (it ends inside its image data)"},
    {"idat_length_2g.png", "damaged PNG file (PNG unsigned integer out of range)"},
    {"deflate_type3.png", "damaged PNG file (IDAT: invalid block type)"},
    {"no_iend.png", "damaged PNG file (it ends before its IEND chunk)"},
    {"unprintable_chunk_name.png", "damaged PNG file ([01]b[1B][FF]: invalid chunk type)"},
    {"bad_ihdr_crc.png", "damaged PNG file (IHDR: CRC error)"},
    {"bad_idat_crc.png", "damaged PNG file (IDAT: CRC error)"},
    {"bad_adler.png", "damaged PNG file (IDAT: incorrect data check)"},
    {"flipped_pixel.png", "damaged PNG file (IDAT: incorrect data check)"},
    {"cgbi.png", "without its IHDR chunk"},
    {"over_limit.png",
     "a picture of 1400 x 1400 pixels, over the page's limit of 1048576 pixels (1024 x 1024)"},
};

// What a reason left by an earlier call would read.
const char STALE[] = "the reason of an earlier call";

int failures = 0;

void fail(const std::string& file, const std::string& what)
{
    std::printf("FAIL %s: %s\n", file.c_str(), what.c_str());
    ++failures;
}

void check_readable(const std::string& dir, const Readable& expected)
{
    SDL_Surface* surface = IMG_Load((dir + "/" + expected.file).c_str());
    if (!surface)
        return fail(expected.file, std::string("refused: ") + SDL_GetError());
    const SDL_PixelFormat* f = surface->format;
    const int pitch = (expected.width * 3 + 3) & ~3;
    if (surface->w != expected.width || surface->h != expected.height || f->BitsPerPixel != 24 ||
        f->BytesPerPixel != 3 || f->Rmask != 0xff || f->Gmask != 0xff00 || f->Bmask != 0xff0000 ||
        f->Amask != 0 || surface->pitch != pitch || (surface->flags & SDL_SRCCOLORKEY) ||
        (surface->flags & SDL_SRCALPHA) || f->palette)
        fail(expected.file, "not the 24-bit surface SDL_image gives");
    else
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                const Uint8* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 3;
                const Rgb& want =
                    expected.pixels[expected.pixels.size() == 1 ? 0 : y * expected.width + x];
                if (p[0] != want.r || p[1] != want.g || p[2] != want.b)
                    fail(expected.file, "pixel " + std::to_string(x) + "," + std::to_string(y));
            }
    SDL_FreeSurface(surface);
}

bool is_printable_line(const char* text)
{
    for (const char* c = text; *c; ++c)
        if (*c < ' ' || *c > '~')
            return false;
    return *text != '\0';
}

void check_refused(const std::string& dir, const Refused& expected)
{
    SDL_SetError(STALE);
    SDL_Surface* surface = IMG_Load((dir + "/" + expected.file).c_str());
    if (surface) {
        SDL_FreeSurface(surface);
        return fail(expected.file, "loaded");
    }
    const std::string reason = SDL_GetError();
    if (!is_printable_line(reason.c_str()))
        fail(expected.file, "reason \"" + reason + "\" is not one printable line");
    if (reason.find(expected.reason) == std::string::npos)
        fail(expected.file, "reason \"" + reason + "\" does not say \"" + expected.reason + "\"");
}

// The heap holds what the page holds at most if both its pictures are at the
// limit: the background converted to the 16-bit screen's format, and the
// marker loaded beside it, then converted.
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
    std::vector<SDL_Surface*> held;
    for (int picture = 0; picture < 2; ++picture) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded)
            break;
        held.push_back(loaded);
        if (SDL_Surface* converted = SDL_ConvertSurface(loaded, &rgb565, SDL_SWSURFACE))
            held.push_back(converted);
    }
    if (held.size() != 4)
        fail("at_limit.png",
             std::string("no room for two pictures at the limit: ") + SDL_GetError());
    for (SDL_Surface* surface : held)
        SDL_FreeSurface(surface);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: image_loader_test FIXTURE_DIR\n");
        return 2;
    }
    for (const Readable& readable : READABLE)
        check_readable(argv[1], readable);
    for (const Refused& refused : REFUSED)
        check_refused(argv[1], refused);
    check_room_for_two(argv[1]);
    std::printf("%s\n", failures ? "image loader: FAILED" : "image loader: passed");
    return failures ? 1 : 0;
}
