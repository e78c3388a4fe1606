// When the frame loop runs a frame, across the wrap of SDL's 32-bit clock.

#include "app/app.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    Uint32 last;
    Uint32 now;
    bool due;
};

TEST(FramePacing, AFrameIsDueSixteenMillisecondsAfterTheLast)
{
    const Case cases[] = {
        {1000, 1000, false},
        {1000, 1015, false},
        {1000, 1016, true},
        {1000, 1500, true},
        {0, 15, false},
        {0, 16, true},
        // The clock wraps from 0xffffffff to 0.
        {0xfffffff8u, 7, false},
        {0xfffffff8u, 8, true},
        {0xffffffffu, 15, true},
        {0xfffffff0u, 0xffffffffu, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_due(c.now, c.last), c.due) << "last " << c.last << ", now " << c.now;
}

} // namespace
