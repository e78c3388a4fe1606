// The page's picture loader against Debian's SDL_image 1.2, the desktop's,
// file by file, over the PNG test suites and the loader's fixtures. The
// page's loader is built for this machine against the same libpng and zlib,
// its IMG_Load renamed page_IMG_Load (tests/helpers/compare-loader builds this). For
// every file SDL_image loads it must give the same surface: size, pitch,
// flags, depth, masks, colour key, alpha, palette and every byte of the
// pixels; every file SDL_image refuses it must refuse too, with a reason of
// its own in one printable line. It differs on purpose on the few files
// named below, and on a file that ends inside a chunk, which SDL_image reads
// on past (it never returns from eight of libpng's crashers, which claim a
// 1 GiB chunk in 57 bytes): only the page's loader is given those, and it
// must refuse each within a few milliseconds of processor time.
//
//     loader_comparison DIR...    every .png file under each DIR, a tally each

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" SDL_Surface* page_IMG_Load(const char* file);

namespace {

namespace fs = std::filesystem;

// Whole files the page's loader refuses and SDL_image loads, by name.
const std::map<std::string, std::string> ON_PURPOSE = {
    {"over_limit.png", "over the page's limit of pixels"},
};
// How long the page's loader may take to refuse a file that ends inside a
// chunk, in processor time, which a loaded machine does not stretch.
const double QUICK_MS = 50;

// What a reason left by an earlier call would read.
const char STALE[] = "the reason of an earlier call";

const unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct Tally {
    int files = 0, identical = 0, both_refuse = 0, disagree = 0, ends_inside = 0, on_purpose = 0;
    double slowest_ms = 0;
};

std::vector<fs::path> pictures_under(const std::string& dir)
{
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

unsigned long big_endian(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<unsigned long>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

// Whether the file, a PNG by its signature, ends inside a chunk (its head,
// data or CRC) before IEND.
bool ends_inside_a_chunk(const fs::path& file)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        return false;
    std::vector<unsigned char> bytes(fs::file_size(file));
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), stream);
    std::fclose(stream);
    if (size < sizeof SIGNATURE || std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) != 0)
        return false;
    size_t at = sizeof SIGNATURE;
    while (at < size) {
        if (size - at < 12 || size - at - 12 < big_endian(bytes, at))
            return true;
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0)
            return false;
        at += 12 + big_endian(bytes, at);
    }
    return false;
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
    const bool on_purpose = ON_PURPOSE.count(file.filename()) != 0;
    std::string what = fault;
    if (what.empty() && on_purpose && (page || !desktop))
        what = "the page does not refuse what SDL_image loads, as it should: " +
               ON_PURPOSE.at(file.filename());
    else if (what.empty() && page && desktop)
        what = difference(page, desktop);
    else if (what.empty() && desktop && !on_purpose)
        what = "the page refuses what SDL_image loads (" + kind(desktop) + "): " + reason;
    else if (what.empty() && page)
        what = "the page loads what SDL_image refuses (" + std::string(SDL_GetError()) + ")";
    if (!what.empty()) {
        report(file, what);
        ++tally.disagree;
    } else if (on_purpose) {
        ++tally.on_purpose;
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
        fault = "the page loads a file that ends inside a chunk";
    else if (fault.empty() && ms > QUICK_MS)
        fault = "the page takes " + std::to_string(ms) + " ms to refuse it";
    if (fault.empty()) {
        ++tally.ends_inside;
    } else {
        report(file, fault);
        ++tally.disagree;
    }
    SDL_FreeSurface(page);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: loader_comparison DIR...\n");
        return 2;
    }
    bool passed = true;
    for (int arg = 1; arg < argc; ++arg) {
        Tally tally;
        for (const fs::path& file : pictures_under(argv[arg])) {
            ++tally.files;
            if (ends_inside_a_chunk(file))
                refuse_quickly(file, tally);
            else
                compare(file, tally);
        }
        std::printf("%s: %d files: %d load identically, %d both refuse, %d disagree; %d end "
                    "inside a chunk, refused by the page alone, each within %.1f ms of processor "
                    "time; %d differ on purpose\n",
                    argv[arg], tally.files, tally.identical, tally.both_refuse, tally.disagree,
                    tally.ends_inside, tally.slowest_ms, tally.on_purpose);
        passed = passed && tally.disagree == 0;
    }
    std::printf("loader comparison: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
