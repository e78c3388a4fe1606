#include "platform/platform.h"

const bool JOYSTICK_REQUIRED = true;

void take_options(int, char*[]) {}

void prepare_platform() {}

void start_platform() {}

void frame_begins(uint32_t) {}

void frame_computed() {}

int end_platform()
{
    return 0;
}
