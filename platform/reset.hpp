// The platform layer's mutable records back to how a fresh process has
// them: the console, the clock, the ending, the system-log call, held life
// locks, the directory watch, the doorbell and the attach socket. Tests
// start from here (through app::app_reset).
#pragma once

namespace platform {

void platform_reset();

}  // namespace platform
