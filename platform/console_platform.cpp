#include "platform/platform.h"

const bool JOYSTICK_REQUIRED = true;

namespace {

// A folder of this name in the working directory, the program's own on the
// SD card, gets a session file of each run; without it nothing is written.
const char* const SESSION_FOLDER = "sessions";
const char* const CONSOLE_COMMENT = "# recorded on the console";

} // namespace

void take_options(int, char*[]) {}

// The folder is looked at before SDL starts, so that the first frame only
// makes the file.
void prepare_platform()
{
    name_recording(recording_file, SESSION_FOLDER, CONSOLE_COMMENT);
}

void start_platform() {}

void frame_begins(uint32_t now)
{
    time_recorded_frame(now);
}
