// The inner operations of door input (the rest is in door.hpp); the
// caller's keys, the sysop's keys and the watchdog it is made of.
#pragma once

#include <cstdint>

#include "runtime/caller_input.hpp"
#include "runtime/door.hpp"
#include "runtime/sysop_keys.hpp"
#include "runtime/watchdog.hpp"

namespace runtime {

// The caller's next byte, or -1 after `seconds` (18 ticks each) without one.
// Ends the door without a message when carrier is lost.
std::int16_t serial_wait_byte(std::uint16_t seconds);
// Whether the caller's terminal answers a cursor-position request.
bool door_detect_ansi();

// The input's state back to a fresh door's: the caller's pending
// sequence, the watch's and the hang-up look's times.
void door_input_reset();

}  // namespace runtime
