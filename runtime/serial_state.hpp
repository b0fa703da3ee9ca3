// The serial port driver's record: the port, the line it is on, and how a
// held output stands. It lives in the door kit's records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/line.hpp"
#include "runtime/serial_ring.hpp"

namespace runtime {

struct SerialPort {
    bool open = false;
    bool cts_flow = true;
    std::uint8_t modem_control = 0;  // bit 0 DTR, bit 1 RTS, bit 3 OUT2
    std::uint8_t line_control = 0;
    std::uint8_t fifo_control = 0;
    std::uint16_t divisor = 0;
    ReceiveRing ring;  // with the XON/XOFF setting and state
};

struct SerialState {
    SerialPort port;
    platform::CallerLine* line = nullptr;
    std::unique_ptr<platform::CallerLine> owned_line;
    int watched_fd = -1;
    std::int64_t held_since_ms = -1;  // output has made no progress since then; -1 while it flows
    std::int64_t hook_due_ms = 0;
    bool waits_abandoned = false;
    std::int64_t (*held_hook)(std::int64_t held_ms) = nullptr;
    std::string line_label;
};

}  // namespace runtime
