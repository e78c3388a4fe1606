// The browser build's IMG_Load, run under node: an 8-bit RGB PNG gives the
// surface SDL_image 1.2.12 gives (24 bits, red in the first byte, rows padded
// to four bytes, no colour key) with the PNG's own pixels; every other kind
// is refused with a reason that names it.
//
//     node image_loader_test.js FIXTURE_DIR

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    Uint8 r, g, b;
};

struct Readable {
    const char* file;
    int width, height;
    std::vector<Rgb> pixels; // row by row
};

struct Refused {
    const char* file;
    const char* reason; // a part of SDL_GetError's text
};

const Readable READABLE[] = {
    {"rgb.png", 6, 1, {{0, 0, 0}, {7, 3, 7}, {8, 0, 0}, {0, 4, 0}, {0, 0, 8}, {255, 255, 255}}},
    {"rgb_hand.png", 1, 2, {{0, 0, 200}, {0, 1, 200}}},
    {"small_marker.png", 5, 5, std::vector<Rgb>(25, Rgb{255, 255, 0})},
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
};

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
                const Rgb& want = expected.pixels[y * expected.width + x];
                if (p[0] != want.r || p[1] != want.g || p[2] != want.b)
                    fail(expected.file, "pixel " + std::to_string(x) + "," + std::to_string(y));
            }
    SDL_FreeSurface(surface);
}

void check_refused(const std::string& dir, const Refused& expected)
{
    SDL_ClearError();
    SDL_Surface* surface = IMG_Load((dir + "/" + expected.file).c_str());
    if (surface) {
        SDL_FreeSurface(surface);
        return fail(expected.file, "loaded");
    }
    if (!std::strstr(SDL_GetError(), expected.reason))
        fail(expected.file, std::string("reason \"") + SDL_GetError() + "\" does not say \"" +
                                expected.reason + "\"");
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
    std::printf("%s\n", failures ? "image loader: FAILED" : "image loader: passed");
    return failures ? 1 : 0;
}
