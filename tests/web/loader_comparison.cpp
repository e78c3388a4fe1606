// The page's picture loader against Debian's SDL_image 1.2, the desktop's,
// file by file over the PNG test suites. The page's loader is built for this
// machine against the same libpng and zlib, its IMG_Load renamed
// page_IMG_Load (tools/compare-loader builds this). For every file
// SDL_image loads it must give the same surface: size, pitch, flags, depth,
// masks, colour key, alpha, palette and every byte of the pixels; every file
// SDL_image refuses it must refuse too, with a reason of its own in one
// printable line. SDL_image never returns from eight of libpng's crashers,
// which claim a 1 GiB chunk in 57 bytes: only the page's loader is given
// those, and it must refuse each within a few milliseconds of processor time.
//
//     loader_comparison DIR...    every .png file under each DIR

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" SDL_Surface* page_IMG_Load(const char* file);

namespace {

namespace fs = std::filesystem;

// The crashers that SDL_image 1.2.12 reads on in forever, by name.
const std::set<std::string> NEVER_RETURNS = {
    "huge_bKGD_chunk.png", "huge_cHRM_chunk.png", "huge_gAMA_chunk.png", "huge_pHYs_chunk.png",
    "huge_sRGB_chunk.png", "huge_tEXt_chunk.png", "huge_tIME_chunk.png", "huge_zTXt_chunk.png",
};
// How long the page's loader may take to refuse one of them, in processor
// time, which a loaded machine does not stretch.
const double QUICK_MS = 50;

// What a reason left by an earlier call would read.
const char STALE[] = "the reason of an earlier call";

struct Tally {
    int identical = 0, both_refuse = 0, disagree = 0, quick = 0;
    double slowest_ms = 0;
};

std::vector<fs::path> pictures_under(const std::vector<std::string>& dirs)
{
    std::vector<fs::path> pictures;
    for (const std::string& dir : dirs)
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// SDL_image's load, with what libpng writes to standard error (its errors
// and warnings) kept off the test's output.
SDL_Surface* desktop_load(const fs::path& file)
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    SDL_Surface* surface = IMG_Load(file.c_str());
    dup2(saved, STDERR_FILENO);
    close(null);
    close(saved);
    return surface;
}

std::string kind(const SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    char text[160];
    std::snprintf(text, sizeof text, "%dx%d, %d bits, masks %08x %08x %08x %08x%s%s", s->w, s->h,
                  f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask,
                  f->palette ? ", a palette" : "", s->flags & SDL_SRCCOLORKEY ? ", a key" : "");
    return text;
}

// The first way in which the two surfaces differ, or nothing.
std::string difference(const SDL_Surface* page, const SDL_Surface* desktop)
{
    const SDL_PixelFormat* p = page->format;
    const SDL_PixelFormat* d = desktop->format;
    const std::string layouts = kind(page) + " where SDL_image gives " + kind(desktop);
    if (page->w != desktop->w || page->h != desktop->h || page->pitch != desktop->pitch ||
        page->flags != desktop->flags || p->BitsPerPixel != d->BitsPerPixel ||
        p->BytesPerPixel != d->BytesPerPixel || p->Rmask != d->Rmask || p->Gmask != d->Gmask ||
        p->Bmask != d->Bmask || p->Amask != d->Amask || !p->palette != !d->palette)
        return "a surface of " + layouts;
    if (p->Rshift != d->Rshift || p->Gshift != d->Gshift || p->Bshift != d->Bshift ||
        p->Ashift != d->Ashift || p->Rloss != d->Rloss || p->Gloss != d->Gloss ||
        p->Bloss != d->Bloss || p->Aloss != d->Aloss)
        return "shifts or losses other than SDL_image's: " + layouts;
    if (p->colorkey != d->colorkey)
        return "colour key " + std::to_string(p->colorkey) + " where SDL_image has " +
               std::to_string(d->colorkey);
    if (p->alpha != d->alpha)
        return "surface alpha " + std::to_string(p->alpha) + " where SDL_image has " +
               std::to_string(d->alpha);
    if (p->palette && (p->palette->ncolors != d->palette->ncolors ||
                       std::memcmp(p->palette->colors, d->palette->colors,
                                   sizeof(SDL_Color) * p->palette->ncolors) != 0))
        return std::to_string(p->palette->ncolors) + " palette entries where SDL_image has " +
               std::to_string(d->palette->ncolors) + ", or other colours";
    const auto* pp = static_cast<const unsigned char*>(page->pixels);
    const auto* dp = static_cast<const unsigned char*>(desktop->pixels);
    const size_t size = static_cast<size_t>(page->h) * page->pitch;
    const auto at = std::mismatch(pp, pp + size, dp).first - pp;
    if (static_cast<size_t>(at) != size)
        return "other pixels: the first in row " + std::to_string(at / page->pitch) + ", byte " +
               std::to_string(at % page->pitch);
    return "";
}

bool is_printable_line(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The page's load of file, with what it says when it refuses; "" when that
// reason is sound.
SDL_Surface* page_load(const fs::path& file, std::string& reason, std::string& fault)
{
    SDL_SetError(STALE);
    SDL_Surface* surface = page_IMG_Load(file.c_str());
    reason = surface ? "" : SDL_GetError();
    fault = "";
    if (!surface && reason.find(STALE) != std::string::npos)
        fault = "refused with the reason of an earlier call";
    else if (!surface && !is_printable_line(reason))
        fault = "refused with a reason that is not one printable line: \"" + reason + "\"";
    return surface;
}

void report(const fs::path& file, const std::string& what)
{
    std::printf("DISAGREE %s: %s\n", file.c_str(), what.c_str());
}

void compare(const fs::path& file, Tally& tally)
{
    std::string reason, fault;
    SDL_Surface* page = page_load(file, reason, fault);
    SDL_Surface* desktop = desktop_load(file);
    std::string what = fault;
    if (what.empty() && page && desktop)
        what = difference(page, desktop);
    else if (what.empty() && desktop)
        what = "the page refuses what SDL_image loads (" + kind(desktop) + "): " + reason;
    else if (what.empty() && page)
        what = "the page loads what SDL_image refuses (" + std::string(SDL_GetError()) + ")";
    if (!what.empty()) {
        report(file, what);
        ++tally.disagree;
    } else if (page) {
        ++tally.identical;
    } else {
        ++tally.both_refuse;
    }
    SDL_FreeSurface(page);
    SDL_FreeSurface(desktop);
}

double processor_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void refuse_quickly(const fs::path& file, Tally& tally)
{
    std::string reason, fault;
    const double start = processor_ms();
    SDL_Surface* page = page_load(file, reason, fault);
    const double ms = processor_ms() - start;
    tally.slowest_ms = std::max(tally.slowest_ms, ms);
    if (page)
        fault = "the page loads a crasher";
    else if (fault.empty() && ms > QUICK_MS)
        fault = "the page takes " + std::to_string(ms) + " ms to refuse it";
    if (fault.empty())
        ++tally.quick;
    else
        report(file, fault);
    SDL_FreeSurface(page);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: loader_comparison DIR...\n");
        return 2;
    }
    const std::vector<fs::path> pictures =
        pictures_under(std::vector<std::string>(argv + 1, argv + argc));
    Tally tally;
    for (const fs::path& file : pictures) {
        if (NEVER_RETURNS.count(file.filename()))
            refuse_quickly(file, tally);
        else
            compare(file, tally);
    }
    const bool passed =
        tally.disagree == 0 && tally.quick == static_cast<int>(NEVER_RETURNS.size());
    std::printf("%zu files: %d load identically, %d both refuse, %d disagree; the page refuses "
                "%d of the %zu that SDL_image never returns from, each within %.1f ms of processor "
                "time\n",
                pictures.size(), tally.identical, tally.both_refuse, tally.disagree, tally.quick,
                NEVER_RETURNS.size(), tally.slowest_ms);
    std::printf("loader comparison: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
