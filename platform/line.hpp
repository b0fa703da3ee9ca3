// The caller's line as the platform provides it: bytes out, bytes in, and
// the modem's state. Real lines (a tty, a socket, stdio) come with the
// serial driver; the in-memory line serves tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct CallerLine {
    virtual ~CallerLine() = default;
    virtual void send(std::string_view bytes) = 0;
    // Reads what is available without waiting; 0 when nothing is.
    virtual std::size_t receive(std::uint8_t* buffer, std::size_t size) = 0;
    virtual bool carrier() = 0;
    virtual bool clear_to_send() = 0;
    // A descriptor that polls readable when bytes or a hang-up arrive; -1 for none.
    virtual int input_fd() const = 0;
};

struct MemoryLine final : CallerLine {
    std::string sent;
    std::string incoming;
    bool carrier_on = true;
    bool cts_on = true;
    void send(std::string_view bytes) override { sent.append(bytes); }
    std::size_t receive(std::uint8_t* buffer, std::size_t size) override;
    bool carrier() override { return carrier_on; }
    bool clear_to_send() override { return cts_on; }
    int input_fd() const override { return -1; }
};

}  // namespace platform
