/*
 * Passes received bytes to the reader through two wrapping indices, keeping one cell free so that
 * a full ring never looks empty.
 */
#include "runtime/serial_ring.hpp"

namespace runtime {

namespace {
std::uint16_t next(std::uint16_t i) { return static_cast<std::uint16_t>(i + 1 == 1024 ? 0 : i + 1); }
}  // namespace

void ring_receive(ReceiveRing& r, std::uint8_t c) {
    if (r.xon_xoff && (c == xoff || c == xon)) {
        r.xoff = c == xoff;
        return;
    }
    // Runs before the room check, so even a dropped byte lets output resume.
    r.xoff = false;
    if (next(r.tail) == r.head) {
        ++r.overruns;
        return;
    }
    r.cells[r.tail] = c;
    r.tail = next(r.tail);
}

bool ring_ready(const ReceiveRing& r) { return r.head != r.tail; }

std::size_t ring_room(const ReceiveRing& r) {
    // Tail 2 and head 1020 give 6 used, so 1017 free.
    const std::size_t used = (r.tail + r.cells.size() - r.head) % r.cells.size();
    return r.cells.size() - 1 - used;
}

std::uint8_t ring_take(ReceiveRing& r) {
    if (r.head == r.tail) return 255;
    const std::uint8_t b = r.cells[r.head];
    r.head = next(r.head);
    return b;
}

void ring_reset(ReceiveRing& r) { r.head = r.tail = 0; }

}  // namespace runtime
