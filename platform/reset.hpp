// The platform layer's mutable records (records.hpp) back to how a fresh
// process has them, after the attach socket, life locks, directory watch
// and bells are closed and the descriptor limit is handed back. Tests start
// from here (through app::app_reset).
#pragma once

namespace platform {

void platform_reset();

}  // namespace platform
