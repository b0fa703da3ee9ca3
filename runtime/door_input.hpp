// The inner operations of door input (the rest is in door.hpp); the
// caller's keys, the sysop's keys and the watchdog it is made of.
#pragma once

#include <cstdint>

#include "runtime/caller_input.hpp"
#include "runtime/caller_probe.hpp"
#include "runtime/door.hpp"
#include "runtime/sysop_keys.hpp"
#include "runtime/watchdog.hpp"

namespace runtime {

// The input's state back to a fresh door's: the caller's pending
// sequence, the watch's and the hang-up look's times.
void door_input_reset();

}  // namespace runtime
