// Which contacts a pad's stick and hat close, against a hand-written table:
// sixteen zones of 22.5 degrees round the stick once it is pushed half way.

#include "input/input.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

unsigned mask(std::initializer_list<StickButton> buttons)
{
    unsigned bits = 0;
    for (StickButton button : buttons)
        bits |= 1u << button;
    return bits;
}

std::string names(unsigned bits)
{
    static const char* const NAMES[] = {"Up",   "Up-Left",    "Left",  "Down-Left",
                                        "Down", "Down-Right", "Right", "Up-Right"};
    std::string text;
    for (int button = 0; button < 8; ++button)
        if (bits & (1u << button))
            text += std::string(text.empty() ? "" : " ") + NAMES[button];
    return text.empty() ? "nothing" : text;
}

// A stick position `degrees` clockwise from straight up, as seen on the
// screen (SDL's y grows downwards), `radius` from the centre.
struct Polar {
    double degrees;
    double radius;
    unsigned expected;
};

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

const double FAR_OUT = 30000;

const Polar POLAR_CASES[] = {
    // The centre of each of the sixteen zones.
    {0, FAR_OUT, mask({BTN_UP})},
    {22.5, FAR_OUT, mask({BTN_UP, BTN_UP_RIGHT})},
    {45, FAR_OUT, mask({BTN_UP_RIGHT})},
    {67.5, FAR_OUT, mask({BTN_UP_RIGHT, BTN_RIGHT})},
    {90, FAR_OUT, mask({BTN_RIGHT})},
    {112.5, FAR_OUT, mask({BTN_RIGHT, BTN_DOWN_RIGHT})},
    {135, FAR_OUT, mask({BTN_DOWN_RIGHT})},
    {157.5, FAR_OUT, mask({BTN_DOWN_RIGHT, BTN_DOWN})},
    {180, FAR_OUT, mask({BTN_DOWN})},
    {202.5, FAR_OUT, mask({BTN_DOWN, BTN_DOWN_LEFT})},
    {225, FAR_OUT, mask({BTN_DOWN_LEFT})},
    {247.5, FAR_OUT, mask({BTN_DOWN_LEFT, BTN_LEFT})},
    {270, FAR_OUT, mask({BTN_LEFT})},
    {292.5, FAR_OUT, mask({BTN_LEFT, BTN_UP_LEFT})},
    {315, FAR_OUT, mask({BTN_UP_LEFT})},
    {337.5, FAR_OUT, mask({BTN_UP_LEFT, BTN_UP})},
    // A tenth of a degree either side of boundaries, 11.25 and 33.75 degrees
    // from a contact's point, in every quarter.
    {11.15, FAR_OUT, mask({BTN_UP})},
    {11.35, FAR_OUT, mask({BTN_UP, BTN_UP_RIGHT})},
    {33.65, FAR_OUT, mask({BTN_UP, BTN_UP_RIGHT})},
    {33.85, FAR_OUT, mask({BTN_UP_RIGHT})},
    {123.65, FAR_OUT, mask({BTN_RIGHT, BTN_DOWN_RIGHT})},
    {123.85, FAR_OUT, mask({BTN_DOWN_RIGHT})},
    {191.15, FAR_OUT, mask({BTN_DOWN})},
    {191.35, FAR_OUT, mask({BTN_DOWN, BTN_DOWN_LEFT})},
    {258.65, FAR_OUT, mask({BTN_DOWN_LEFT, BTN_LEFT})},
    {258.85, FAR_OUT, mask({BTN_LEFT})},
    {326.15, FAR_OUT, mask({BTN_UP_LEFT})},
    {326.35, FAR_OUT, mask({BTN_UP_LEFT, BTN_UP})},
    {348.65, FAR_OUT, mask({BTN_UP_LEFT, BTN_UP})},
    {348.85, FAR_OUT, mask({BTN_UP})},
    // Less than half way closes nothing, wherever the stick points.
    {0, 10922, 0},
    {22.5, 16000, 0},
    {135, 16383, 0},
    {292.5, 1, 0},
};

TEST(PadContacts, StickPositionsClockwiseFromUp)
{
    for (const Polar& position : POLAR_CASES) {
        const double radians = position.degrees * M_PI / 180;
        const int x = rounded(position.radius * std::sin(radians));
        const int y = rounded(-position.radius * std::cos(radians));
        EXPECT_EQ(names(stick_contacts(x, y)), names(position.expected))
            << position.degrees << " degrees, radius " << position.radius << ": (" << x << ", " << y
            << ")";
    }
}

struct Exact {
    int x;
    int y;
    unsigned expected;
};

// At SDL's own axis values: the half-way radius, 16384, on an axis and on a
// diagonal, and the corners of the axes' range.
const Exact EXACT_CASES[] = {
    {0, 0, 0},
    {16384, 0, mask({BTN_RIGHT})},
    {16383, 0, 0},
    {0, -16384, mask({BTN_UP})},
    {0, 16383, 0},
    {-16384, 0, mask({BTN_LEFT})},
    {0, 16384, mask({BTN_DOWN})},
    // 11585 * sqrt(2) is 16383.8, 11586 * sqrt(2) is 16385.2.
    {11585, -11585, 0},
    {11586, -11586, mask({BTN_UP_RIGHT})},
    {-11586, 11586, mask({BTN_DOWN_LEFT})},
    {-32768, -32768, mask({BTN_UP_LEFT})},
    {32767, 32767, mask({BTN_DOWN_RIGHT})},
    {-32768, 32767, mask({BTN_DOWN_LEFT})},
    {32767, -32768, mask({BTN_UP_RIGHT})},
    {-32768, 0, mask({BTN_LEFT})},
    {0, 32767, mask({BTN_DOWN})},
    // Beyond the axes' range, as a game's own stick code may give: the end
    // of the range, and no overflow on a machine whose long is 32 bits.
    {INT_MAX, 0, mask({BTN_RIGHT})},
    {0, INT_MIN, mask({BTN_UP})},
    {INT_MIN, INT_MIN, mask({BTN_UP_LEFT})},
    {100000, -100000, mask({BTN_UP_RIGHT})},
    {INT_MAX, 1000, mask({BTN_RIGHT})},
};

TEST(PadContacts, StickAtSdlAxisValues)
{
    for (const Exact& position : EXACT_CASES)
        EXPECT_EQ(names(stick_contacts(position.x, position.y)), names(position.expected))
            << "(" << position.x << ", " << position.y << ")";
}

struct Hat {
    int value;
    unsigned expected;
};

// A hat closes cardinals only: a diagonal closes its two.
const Hat HAT_CASES[] = {
    {SDL_HAT_CENTERED, 0},
    {SDL_HAT_UP, mask({BTN_UP})},
    {SDL_HAT_RIGHTUP, mask({BTN_UP, BTN_RIGHT})},
    {SDL_HAT_RIGHT, mask({BTN_RIGHT})},
    {SDL_HAT_RIGHTDOWN, mask({BTN_DOWN, BTN_RIGHT})},
    {SDL_HAT_DOWN, mask({BTN_DOWN})},
    {SDL_HAT_LEFTDOWN, mask({BTN_DOWN, BTN_LEFT})},
    {SDL_HAT_LEFT, mask({BTN_LEFT})},
    {SDL_HAT_LEFTUP, mask({BTN_UP, BTN_LEFT})},
};

TEST(PadContacts, EveryHatValue)
{
    for (const Hat& hat : HAT_CASES)
        EXPECT_EQ(names(hat_contacts(hat.value)), names(hat.expected)) << "hat " << hat.value;
}

} // namespace
