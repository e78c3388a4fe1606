#include "platform/platform.h"

const bool JOYSTICK_REQUIRED = true;

void start_platform() {}
