// The serial port's receive side: a ring of 1024 cells filled exactly as the
// receive interrupt fills it, with XON/XOFF taken out of the stream.
//
// The ring is empty when head = tail, so it holds at most 1023 unread
// bytes; a byte that arrives while it is full is dropped (a UART overrun),
// and still releases a pending XOFF, as every byte other than XON and XOFF
// does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime {

inline constexpr std::uint8_t xon = 0x11, xoff = 0x13;

struct ReceiveRing {
    std::array<std::uint8_t, 1024> cells{};
    std::uint16_t head = 0;  // next byte to take; written by the reader only
    std::uint16_t tail = 0;  // next cell to fill; written by the receive side only
    bool xon_xoff = true;    // flow-control setting: XON and XOFF are consumed
    bool xoff = false;       // the caller has asked the door to stop sending
    std::uint32_t overruns = 0;
};

// One byte from the line, as the receive interrupt handles it.
void ring_receive(ReceiveRing& r, std::uint8_t c);
bool ring_ready(const ReceiveRing& r);
// How many more bytes the ring can hold (0 to 1023).
std::size_t ring_room(const ReceiveRing& r);
// The oldest unread byte, or 255 when there is none.
std::uint8_t ring_take(ReceiveRing& r);
// Empties the ring (the port is being opened); XOFF and the setting stay.
void ring_reset(ReceiveRing& r);

}  // namespace runtime
