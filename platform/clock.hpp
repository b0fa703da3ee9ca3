// Time for the door: the local time of day in whole seconds (what the
// session clock and the watchdog count in), the PC timer tick (18.2 a
// second, from the monotonic clock) for short time-outs, and a millisecond
// monotonic clock. Logic reads time only through clock(), so tests can set
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct pollfd;

namespace platform {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct Clock {
    virtual ~Clock() = default;
    virtual TimeOfDay time_of_day() = 0;
    virtual std::int64_t monotonic_ms() = 0;
    // Sleeps, or for a fake clock advances, by `ms`.
    virtual void sleep_ms(int ms) = 0;
    // poll(2) over `fds`; a fake clock advances by the time-out instead of
    // waiting, and reports nothing ready.
    virtual int poll(struct pollfd* fds, unsigned long count, int timeout_ms) = 0;
};

Clock& clock();
// Replaces the clock (nullptr: the real one again).
void set_clock(Clock* replacement);

// Microseconds since 1970 by the real clock (never the replacement): for
// names that files of several doors are ordered by.
std::int64_t wall_clock_us();

// The PC timer tick count at 18.2 ticks a second, as a 16-bit word would
// hold it.
std::uint16_t bios_ticks();

// A clock that moves only when told: for tests of time-outs and minutes.
// Waits jump ahead, stopping at the next scheduled event (a key arriving,
// say), which runs then.
struct FakeClock final : Clock {
    std::int64_t now_ms = 0;
    std::int32_t day_start_seconds = 0;                                  // time of day at now_ms == 0
    std::vector<std::pair<std::int64_t, std::function<void()>>> events;  // by time
    void at(std::int64_t ms, std::function<void()> event);
    TimeOfDay time_of_day() override;
    std::int64_t monotonic_ms() override { return now_ms; }
    void sleep_ms(int ms) override { now_ms += ms; }
    int poll(struct pollfd* fds, unsigned long count, int timeout_ms) override;
};

}  // namespace platform
