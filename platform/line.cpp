#include "platform/line.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"

namespace platform {

void line_wait(const CallerLine& line, bool for_output, int timeout_ms, bool for_input) {
    halt_if_terminated();
    pollfd fds[4];
    unsigned long n = 0;
    const int wake = signal_wake_fd();
    if (wake >= 0) fds[n++] = {wake, POLLIN, 0};
    if (for_input && line.input_fd() >= 0) fds[n++] = {line.input_fd(), POLLIN, 0};
    if (for_output && line.output_fd() >= 0) fds[n++] = {line.output_fd(), POLLOUT, 0};
    if (console().terminal && console().terminal->input_fd() >= 0)
        fds[n++] = {console().terminal->input_fd(), POLLIN, 0};
    clock().poll(fds, n, timeout_ms);
    if (wake >= 0 && (fds[0].revents & POLLIN)) {
        char buffer[64];
        while (::read(wake, buffer, sizeof buffer) > 0) {
        }
    }
    halt_if_terminated();
}

std::size_t MemoryLine::receive(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, incoming.size());
    std::memcpy(buffer, incoming.data(), n);
    incoming.erase(0, n);
    return n;
}

}  // namespace platform
