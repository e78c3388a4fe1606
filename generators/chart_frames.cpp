// What the program makes of each combination of held stick buttons: the
// rules' lit table and the frame the program draws for it, on SDL's dummy
// video driver with the program's own pictures. generators/chart.py runs it.
//
//     chart_frames DIR MASK...
//
// DIR holds data/ with the pictures. A MASK (decimal, or hex with 0x) has bit
// b set while StickButton b is held. For each MASK in turn, standard output
// gets the lit table, one byte (0 or 1) per entry in [row][panel] order, then
// the 320x240 frame, row by row, each pixel RGB565 in two bytes, low byte
// first.

#include "display/display.h"
#include "headless/dummy_screen.h"
#include "schemes/schemes.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "chart_frames: %s\n", message.c_str());
    return 1;
}

bool parse_mask(const char* text, unsigned& mask)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    mask = static_cast<unsigned>(value);
    return *text != '\0' && *end == '\0' && value <= STICKRULES_ALL_CONTACTS;
}

void append_lit_table(std::vector<unsigned char>& out)
{
    for (int row = 0; row < LIT_ROWS; ++row)
        for (int panel = 0; panel < PANEL_COUNT; ++panel)
            out.push_back(lit_table[row][panel] != 0);
}

void append_frame(SDL_Surface* screen, std::vector<unsigned char>& out)
{
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const Uint16 value = pixel(screen, x, y);
            out.push_back(static_cast<unsigned char>(value & 0xff));
            out.push_back(static_cast<unsigned char>(value >> 8));
        }
}

bool is_rgb565(const SDL_PixelFormat* format)
{
    return format->BitsPerPixel == 16 && format->Rmask == 0xf800 && format->Gmask == 0x07e0 &&
           format->Bmask == 0x001f;
}

// The lit table and frame of every mask, as the program computes and draws them.
std::vector<unsigned char> tables_and_frames(SDL_Surface* screen,
                                             const std::vector<unsigned>& masks)
{
    fill_cell_layout();
    std::vector<unsigned char> out;
    for (unsigned mask : masks) {
        clear_lit_table();
        light_panels(mask);
        SDL_FillRect(screen, nullptr, SENTINEL);
        draw_frame(screen);
        append_lit_table(out);
        append_frame(screen, out);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: chart_frames DIR MASK...");
    std::vector<unsigned> masks;
    for (int i = 2; i < argc; ++i) {
        unsigned mask;
        if (!parse_mask(argv[i], mask))
            return fail(std::string("not a mask of direction buttons: ") + argv[i]);
        masks.push_back(mask);
    }
    if (chdir(argv[1]) != 0)
        return fail(std::string("cannot enter ") + argv[1]);

    SDL_Surface* screen = open_dummy_screen();
    if (!screen)
        return fail(std::string("no dummy screen: ") + SDL_GetError());
    if (!is_rgb565(screen->format))
        return fail("the dummy screen is not RGB565");
    std::vector<unsigned char> out;
    const bool loaded = load_images(screen);
    if (loaded)
        out = tables_and_frames(screen, masks);
    release_images();
    SDL_Quit();
    if (!loaded)
        return 1;
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return fail("cannot write the frames");
    return 0;
}
