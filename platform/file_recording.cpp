#include "platform/platform.h"

#include <cstdlib>

Recording recording_file;

namespace {

// The clock reading of the frame in progress.
uint32_t frame_now;

} // namespace

void time_recorded_frame(uint32_t now)
{
    frame_now = now;
}

// A recording that fails stops alone: the screen, the pace and the hand-off
// go on as they would.
void frame_computed()
{
    record_into(recording_file, frame_now, held_buttons());
}

int end_platform()
{
    return close_recording(recording_file) ? EXIT_SUCCESS : EXIT_FAILURE;
}
