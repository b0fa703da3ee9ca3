/*
 * Gives the program its time through one replaceable Clock. clock() returns the replacement kept
 * in platform_records(), or else the RealClock here, and bios_ticks is derived from it, while
 * wall_clock_us asks the system directly. FakeClock counts its own milliseconds and runs scheduled
 * events from inside poll.
 */
#include "platform/clock.hpp"

#include <poll.h>

#include <algorithm>
#include <time.h>

#include "platform/records.hpp"

namespace platform {

namespace {
struct RealClock final : Clock {
    TimeOfDay time_of_day() override {
        const time_t now = ::time(nullptr);
        struct tm local {};
        ::localtime_r(&now, &local);
        return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
    }
    std::int64_t monotonic_ms() override {
        struct timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
    }
    void sleep_ms(int ms) override {
        if (ms <= 0) return;
        timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
        // An interrupted nanosleep writes the time left into ts, so a signal neither shortens the
        // sleep nor starts it over.
        while (::nanosleep(&ts, &ts) != 0) {
        }
    }
    int poll(struct pollfd* fds, unsigned long count, int timeout_ms) override {
        return ::poll(fds, count, timeout_ms);
    }
};

RealClock real_clock;
}  // namespace

Clock& clock() {
    Clock* const current = platform_records().clock;
    return current ? *current : real_clock;
}
void set_clock(Clock* replacement) { platform_records().clock = replacement; }

// 1000 ms gives 18. The count wraps to 0 after 65536 ticks, about an hour, so intervals need
// 16-bit subtraction.
std::uint16_t bios_ticks() {
    // 18.2 ticks a second is 91 ticks every 5000 ms.
    return static_cast<std::uint16_t>(clock().monotonic_ms() * 91 / 5000);
}

std::int64_t wall_clock_us() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

TimeOfDay FakeClock::time_of_day() {
    // The remainder carries past midnight: a start of 86399 with now_ms at 2000 gives 1, which is
    // 00:00:01.
    const auto s = static_cast<std::int32_t>((day_start_seconds + now_ms / 1000) % 86400);
    return TimeOfDay{s / 3600, s / 60 % 60, s % 60};
}

}  // namespace platform

namespace platform {
void FakeClock::at(std::int64_t ms, std::function<void()> event) {
    events.emplace_back(ms, std::move(event));
    // Stable, so events set for the same millisecond run in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int FakeClock::poll(struct pollfd* fds, unsigned long count, int timeout_ms) {
    for (unsigned long i = 0; i < count; ++i) fds[i].revents = 0;
    // A test that waits without a limit would hang: an hour passes instead.
    const std::int64_t until = now_ms + (timeout_ms >= 0 ? timeout_ms : 3'600'000);
    if (!events.empty() && events.front().first <= until) {
        now_ms = std::max(now_ms, events.front().first);
        auto event = std::move(events.front().second);
        // Removed before it runs, because the event may call at() and rearrange the vector.
        events.erase(events.begin());
        event();
        return 1;
    }
    now_ms = until;
    return 0;
}
}  // namespace platform
