#include "platform/wait.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/records.hpp"

namespace platform {

namespace {
using Source = WaitSource;
using Duty = WaitDuty;

std::vector<Source>& sources() { return platform_records().wait.sources; }
std::vector<Duty>& duties() { return platform_records().wait.duties; }

void drain_signal_pipe(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}
}  // namespace

void wait_add_source(int fd, bool (*drain)(int)) {
    if (fd < 0) return;
    wait_remove_source(fd);
    sources().push_back({fd, drain});
}

void wait_remove_source(int fd) {
    std::erase_if(sources(), [fd](const Source& s) { return s.fd == fd; });
}

void wait_want_output(int fd, bool on) {
    for (Source& s : sources())
        if (s.fd == fd) s.out = on;
}

void wait_add_duty(int period_ms, void (*duty)()) {
    for (const Duty& d : duties())
        if (d.run == duty) return;
    duties().push_back({period_ms, duty, clock().monotonic_ms() + period_ms});
}

void wait_remove_duty(void (*duty)()) {
    std::erase_if(duties(), [duty](const Duty& d) { return d.run == duty; });
}

void wait_run_duties() {
    if (duties().empty()) return;
    const std::int64_t now = clock().monotonic_ms();
    for (Duty& d : duties()) {
        if (now < d.due_ms) continue;
        d.due_ms = now + d.period_ms;
        d.run();
    }
}

namespace {
// One poll: true when a source had something that matters. `extra`
// descriptors are polled beside the sources; their owner reads them.
bool poll_once(int timeout_ms, bool& timed_out, pollfd* extra = nullptr, unsigned long extra_count = 0) {
    timed_out = false;
    wait_run_duties();
    std::vector<pollfd> fds;
    fds.reserve(sources().size() + 1 + extra_count);
    const int wake = signal_wake_fd();
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    const std::size_t first = fds.size();
    for (const Source& s : sources()) fds.push_back({s.fd, static_cast<short>(s.out ? POLLIN | POLLOUT : POLLIN), 0});
    const std::size_t extras = fds.size();
    fds.insert(fds.end(), extra, extra + extra_count);
    const int n = clock().poll(fds.data(), fds.size(), timeout_ms);
    for (unsigned long i = 0; i < extra_count; ++i) extra[i].revents = fds[extras + i].revents;
    fds.resize(extras);
    if (wake >= 0 && n > 0 && (fds[0].revents & POLLIN)) drain_signal_pipe(wake);
    halt_if_terminated();
    if (n <= 0) {  // time-out, or EINTR from a signal that does not end the door
        timed_out = n == 0;
        return false;
    }
    bool active = false;
    bool any = wake >= 0 && (fds[0].revents & POLLIN);
    // Copied: a drain may change the list.
    const std::vector<Source> now = sources();
    for (std::size_t i = first; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        any = true;
        const Source& s = now[i - first];
        active = (s.drain ? s.drain(s.fd) : true) || active;
    }
    // A test clock's scheduled event readies no descriptor but is news.
    return active || !any;
}
}  // namespace

void wait_once_with(pollfd* extra, unsigned long count, int timeout_ms) {
    halt_if_terminated();
    bool timed_out = false;
    poll_once(timeout_ms, timed_out, extra, count);
}

bool wait_for_activity(int timeout_ms) {
    halt_if_terminated();
    const std::int64_t deadline = timeout_ms < 0 ? -1 : clock().monotonic_ms() + timeout_ms;
    bool timed_out = false;
    int left = timeout_ms;
    // Woken by nothing that matters, or by a signal that does not end the
    // door: sleep on for the rest of the time.
    while (!poll_once(left, timed_out)) {
        if (timed_out) return false;
        if (deadline >= 0) {
            left = static_cast<int>(deadline - clock().monotonic_ms());
            if (left <= 0) return false;
        }
    }
    return true;
}

}  // namespace platform
