#include "platform/platform.h"

const bool JOYSTICK_REQUIRED = true;

void prepare_platform() {}

void start_platform() {}
