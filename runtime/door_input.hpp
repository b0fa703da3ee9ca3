// The inner operations of door input, and the sysop functions that the
// local keys F10 and Alt-D run from inside a wait.
#pragma once

#include <cstdint>

#include "runtime/door.hpp"

namespace runtime {

// An ordinary local key, or 0 once an extended key has been acted upon.
std::uint8_t door_read_local_key();
// The caller's next byte, or -1 after `seconds` (18 ticks each) without one.
// Ends the door without a message when carrier is lost.
std::int16_t serial_wait_byte(std::uint16_t seconds);
// Whether a key from the caller is waiting, the escape sequences of their
// terminal's function and arrow keys dropped first.
bool door_caller_key_waiting();
// Takes the caller's waiting key; after a CR, the NUL or LF that completes
// that Enter is dropped by the next key test.
std::uint8_t door_read_caller_key();
// Installed as the serial driver's held hook: while output to the caller
// is held, F6, F7, F9 and HOME act at once, and the time limit, carrier and
// output held longer than the inactivity limit end the session. Gives how
// long until one of those can next change without a key.
std::int64_t door_serve_while_held(std::int64_t held_ms);
// Whether the caller's terminal answers a cursor-position request.
bool door_detect_ansi();

// Run by F10 (unless a sysop chat runs already) and Alt-D; null until the
// sysop functions are built in.
extern void (*sysop_chat_hook)();
extern void (*drop_to_dos_hook)();
// F4: the sysop's broadcast to the nodes in chat mode.
extern void (*broadcast_hook)();
// Called with every key that door_read_key returns (the caller's activity).
extern void (*key_activity_hook)();

// Scan codes of the sysop's keys.
namespace sysop_key {
inline constexpr std::uint8_t f4 = 0x3E, f6 = 0x40, f7 = 0x41, f9 = 0x43, f10 = 0x44, alt_d = 0x20, home = 0x47;
}

}  // namespace runtime
