// The caller's bytes with a deadline, and the ANSI probe.
#pragma once

#include <cstdint>

namespace runtime {

// The caller's next byte, or -1 after `seconds` (18 ticks each) without one.
// Ends the door without a message when carrier is lost.
std::int16_t serial_wait_byte(std::uint16_t seconds);
// Whether the caller's terminal answers a cursor-position request.
bool door_detect_ansi();

}  // namespace runtime
