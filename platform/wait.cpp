#include "platform/wait.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/process.hpp"

namespace platform {

namespace {
std::vector<int>& sources() {
    static std::vector<int> fds;
    return fds;
}

void drain_signal_pipe(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}
}  // namespace

void wait_add_source(int fd) {
    if (fd >= 0 && std::find(sources().begin(), sources().end(), fd) == sources().end()) sources().push_back(fd);
}

void wait_remove_source(int fd) { std::erase(sources(), fd); }

bool wait_for_activity(int timeout_ms) {
    halt_if_terminated();
    std::vector<pollfd> fds;
    fds.reserve(sources().size() + 1);
    const int wake = signal_wake_fd();
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    for (int fd : sources()) fds.push_back({fd, POLLIN, 0});
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (wake >= 0 && n > 0 && (fds[0].revents & POLLIN)) drain_signal_pipe(wake);
    halt_if_terminated();
    if (n <= 0) return false;  // time-out, or EINTR from a signal that does not end the door
    return std::any_of(fds.begin() + (wake >= 0 ? 1 : 0), fds.end(), [](const pollfd& p) { return p.revents != 0; });
}

}  // namespace platform
