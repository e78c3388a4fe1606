// The time the browser build's IMG_Load takes to read the program's two
// pictures, embedded as in the page, run under node: prints "two pictures
// MICROSECONDS", the median of its rounds.
//
//     node image_load_timer.js

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const int ROUNDS = 201;
const char* const PICTURES[] = {"data/configs2ci.png", "data/sel.png"};

} // namespace

int main()
{
    std::vector<double> rounds;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const char* picture : PICTURES) {
            SDL_Surface* surface = IMG_Load(picture);
            if (!surface) {
                std::printf("image_load_timer: %s: %s\n", picture, SDL_GetError());
                return 1;
            }
            SDL_FreeSurface(surface);
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        rounds.push_back(took.count());
    }
    std::nth_element(rounds.begin(), rounds.begin() + ROUNDS / 2, rounds.end());
    std::printf("two pictures %.0f\n", rounds[ROUNDS / 2]);
    return 0;
}
