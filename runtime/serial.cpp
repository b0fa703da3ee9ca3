#include "runtime/serial.hpp"

namespace {
platform::CallerLine* open_line = nullptr;
}

void serial_attach(platform::CallerLine* line) { open_line = line; }
bool serial_is_open() { return open_line != nullptr; }

void serial_send_byte(std::uint8_t b) {
    if (!open_line) return;
    const char c = static_cast<char>(b);
    open_line->send(std::string_view(&c, 1));
}

void serial_close() { open_line = nullptr; }
