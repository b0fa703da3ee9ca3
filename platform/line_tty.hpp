// A tty as the caller's line: raw mode with the data format and speed that
// the serial driver programs, and the modem-control lines where the device
// has them. A pseudo-terminal has none: it reports CTS on and carrier
// present for as long as its other side is open.
#pragma once

#include <termios.h>

#include <cstdint>

namespace platform {

// The standard rate nearest to `bps` (by ratio, so 14,400 becomes 19,200 and
// 28,800 becomes 38,400); `bps` below 1 gives 0.
std::int32_t tty_standard_rate(std::int32_t bps);

// `mode` made raw for a caller's line: 8-bit data, no echo, no signals, no
// translation, no kernel XON/XOFF (the driver consumes those bytes itself)
// and no hardware flow control in the kernel (the driver waits for CTS).
// The line is not hung up on close (DTR stays on); a read waits for one byte
// (VMIN 1), so on a non-blocking descriptor nothing-yet and end-of-line
// differ.
void tty_make_raw(struct termios& mode);
// Sets the data bits (5-8), parity (0 none, 1 even, 2 odd) and stop bits.
void tty_set_format(struct termios& mode, int data_bits, int parity, int stop_bits);
// Sets both speeds to the standard rate nearest to `bps`.
void tty_set_rate(struct termios& mode, std::int32_t bps);

}  // namespace platform
