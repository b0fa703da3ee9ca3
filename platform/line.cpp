#include "platform/line.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/wait.hpp"

namespace platform {

void line_wait(const CallerLine& line, bool for_output, int timeout_ms, bool for_input) {
    // The wait's own sources (the console, attached sysops) are polled too,
    // so that their keys reach the door while the line holds it.
    pollfd fds[2];
    unsigned long n = 0;
    if (for_input && line.input_fd() >= 0) fds[n++] = {line.input_fd(), POLLIN, 0};
    if (for_output && line.output_fd() >= 0) fds[n++] = {line.output_fd(), POLLOUT, 0};
    wait_once_with(fds, n, timeout_ms);
    halt_if_terminated();
}

std::size_t MemoryLine::receive(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, incoming.size());
    std::memcpy(buffer, incoming.data(), n);
    incoming.erase(0, n);
    return n;
}

}  // namespace platform
