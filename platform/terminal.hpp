// The sysop's terminal as a device: bytes out, bytes in, a size. One real
// implementation (a tty in raw mode) and one in memory for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render.hpp"

namespace platform {

struct SysopTerminal {
    virtual ~SysopTerminal() = default;
    virtual void write(std::string_view bytes) = 0;
    // Reads what is available without waiting; 0 when nothing is.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
    // A descriptor that polls readable when input arrives; -1 for none.
    virtual int input_fd() const = 0;
    virtual TermSize size() const = 0;
    // Hands the terminal back to its normal mode (for a shell) and takes it
    // again afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

// Opens `path` (a tty) as the sysop's terminal and puts it in raw mode. The
// mode it had is restored when the object goes, and from fatal signals.
// Returns nullptr, with errno set, when the device cannot be used.
std::unique_ptr<SysopTerminal> open_tty_terminal(const std::string& path);

// A terminal held in memory: what the door wrote, and keys to hand it.
struct MemoryTerminal final : SysopTerminal {
    std::string output;
    std::string input;
    TermSize term_size{};
    void write(std::string_view bytes) override { output.append(bytes); }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    int input_fd() const override { return -1; }
    TermSize size() const override { return term_size; }
    void suspend() override {}
    void resume() override {}
};

}  // namespace platform
