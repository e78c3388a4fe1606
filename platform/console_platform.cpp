#include "platform/platform.h"

#include "input/input.h"
#include "session/session.h"

#include <cstdlib>

const bool JOYSTICK_REQUIRED = true;

namespace {

// A folder of this name in the working directory, the program's own on the
// SD card, gets a session file of each run; without it nothing is written.
const char* const SESSION_FOLDER = "sessions";
const char* const CONSOLE_COMMENT = "# recorded on the console";

Recording recording;

// The clock reading of the frame in progress.
uint32_t frame_now;

} // namespace

void take_options(int, char*[]) {}

// The folder is looked at before SDL starts, so that the first frame only
// makes the file.
void prepare_platform()
{
    name_recording(recording, SESSION_FOLDER, CONSOLE_COMMENT);
}

void start_platform() {}

void frame_begins(uint32_t now)
{
    frame_now = now;
}

// A recording that fails stops alone: the screen, the pace and the hand-off
// go on as they would.
void frame_computed()
{
    record_into(recording, frame_now, held_buttons());
}

int end_platform()
{
    return close_recording(recording) ? EXIT_SUCCESS : EXIT_FAILURE;
}
