// Host lines on descriptors: a tty (a serial device or a pseudo-terminal), a
// socket, a pipe, or stdio's two descriptors. Output is queued and written
// in bursts; input is read without waiting. Carrier is the modem's DCD on a
// tty that has modem lines, and otherwise "the other side is still there":
// end of file, a hang-up, a reset or a broken pipe is loss of carrier for
// good, and is reported to the process like the hang-up signal, so the door
// ends through its exit steps at its next wait.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/line.hpp"

namespace platform {

struct LineEnds {
    int in_fd = -1;
    int out_fd = -1;
    bool owned = false;  // the line closes them (a device it opened itself)
};

struct LineOptions {
    bool telnet = false;     // FFh doubled out, IAC commands consumed in
    bool negotiate = false;  // the door is the telnet server: it makes the first offer
};

// The output queue: a burst is at most this long. A tty's stays short, so
// that XOFF and a held caller stop the output soon; a socket's or a pipe's
// takes a quarter of the kernel's wake-ups per screenful.
inline constexpr std::size_t line_queue_size = 32768;
inline constexpr std::size_t tty_line_queue_size = 8192;

// The line on `ends`, made non-blocking (the original modes come back at
// close) and, when it is a tty, raw.
std::unique_ptr<CallerLine> fd_line(const LineEnds& ends, const LineOptions& options);

}  // namespace platform
