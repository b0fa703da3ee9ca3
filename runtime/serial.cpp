#include "runtime/serial.hpp"

#include <deque>

namespace {
platform::CallerLine* open_line = nullptr;
std::deque<std::uint8_t> ring;

void fill_ring() {
    if (!open_line) return;
    std::uint8_t buffer[256];
    while (std::size_t n = open_line->receive(buffer, sizeof buffer)) ring.insert(ring.end(), buffer, buffer + n);
}
}  // namespace

// Host lines are not wired yet: every port stays closed.
void serial_open(std::int16_t, std::int16_t) {}
void serial_configure(std::int32_t, int, char, int) {}

void serial_attach(platform::CallerLine* line) {
    open_line = line;
    ring.clear();
}
bool serial_is_open() { return open_line != nullptr; }

void serial_send_byte(std::uint8_t b) {
    if (!open_line) return;
    const char c = static_cast<char>(b);
    open_line->send(std::string_view(&c, 1));
}

void serial_flush() {}

bool serial_carrier() { return open_line && open_line->carrier(); }

bool serial_rx_ready() {
    fill_ring();
    return !ring.empty();
}

std::uint8_t serial_rx_byte() {
    fill_ring();
    if (ring.empty()) return 0;
    const std::uint8_t b = ring.front();
    ring.pop_front();
    return b;
}

void serial_close() { serial_attach(nullptr); }
