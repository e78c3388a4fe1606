#ifndef STICKSCOPE_TESTS_STICK_FIELDS_H
#define STICKSCOPE_TESTS_STICK_FIELDS_H

#include "input/input.h"

#include <vector>

// The ten fields of a StickState, named one by one in declaration order.
inline std::vector<int32_t> fields(const StickState& s)
{
    return {s.up,         s.up_left, s.left,     s.down_left, s.down,
            s.down_right, s.right,   s.up_right, s.exit_held, s.quit_requested};
}

#endif
