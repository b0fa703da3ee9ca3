// The watchdog of the door's waits: the status line's minute refreshes,
// the inactivity and time endings, lost carrier.
#pragma once

#include <cstdint>

#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"

namespace runtime {

// The watch step changes only at whole seconds of the session.
inline constexpr int watch_interval_ms = 1000;
// Told on both sides when the caller's carrier is found gone.
inline constexpr const char* carrier_lost_message = "Loss of Carrier Detected!  Returning to BBS!";

// The message on row 23 of both sides, a pause for the caller to read it
// when `pause`, then the ending, noted as `why`.
[[noreturn]] void watchdog_ending(SessionEnd why, const char* message, bool pause);
// A wait's watch from now: the status line shown, no minute expired.
void watch_start(InputWatch& w);
// Once a second: the minute's refresh, the third minute's inactivity
// ending, the time limit's ending.
void watch_step(InputWatch& w);
// Installed as the serial driver's held hook: while output to the caller
// is held, F6, F7, F9 and HOME act at once, and the time limit, carrier and
// output held longer than the inactivity limit end the session. Gives how
// long until one of those can next change without a key.
std::int64_t door_serve_while_held(std::int64_t held_ms);

}  // namespace runtime
