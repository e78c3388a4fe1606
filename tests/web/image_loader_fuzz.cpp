// The page's IMG_Load on whatever libFuzzer makes of the seeds, built for this
// machine by tests/helpers/fuzz-loader: a crash, an out-of-bounds access, undefined
// behaviour, a leak or an allocation larger than the page's heap is a finding.

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SDL_Surface* surface = IMG_Load_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
    SDL_FreeSurface(surface);
    return 0;
}
