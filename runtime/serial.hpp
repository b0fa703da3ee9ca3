// The serial port driver over a host line (platform/line*). The port keeps
// the UART's rules: the receive ring with XON/XOFF, CTS and XOFF waits and
// a time budget for every byte sent, DTR and RTS up while open and DTR left
// up after closing. Bytes sent are queued on the line and leave in bursts:
// serial_flush before every wait, when the line's queue is full, and at close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.hpp"
#include "runtime/serial_ring.hpp"
#include "runtime/serial_state.hpp"

namespace runtime {

const SerialPort& serial_port();

// Opens the caller's line: COMn for a port of 1 to 4 (platform/line_open),
// otherwise the DOOR32.SYS line of comm type 1 or 2, otherwise the line
// that GABBLERY_LOCAL_LINE names. With none of them, a remote session goes
// on as a local one. A line that cannot be opened gives the start-up
// failure's message (empty when nothing failed).
std::string serial_open(std::int16_t port);
void serial_configure(std::int32_t speed, int data_bits, char parity, int stop_bits);
void serial_set_speed(std::int32_t speed);
// Parity 0 none, 1 even, 2 odd.
void serial_set_line(int data_bits, int parity, int stop_bits);
void serial_set_fifo(int level);
// Flushes, drops RTS (DTR stays on) and gives the line back.
void serial_close();

// Opens the port on `line`, which the driver does not own (tests, and lines
// the door was handed); nullptr detaches whatever line is open, without the
// closing steps, and puts the port back as it was at program start.
void serial_attach(platform::CallerLine* line);
bool serial_is_open();
// How the caller's line that serial_open opened is wired, as the sysop is
// told it ("COM1 line 'stdio'"); empty when it opened none.
extern std::string& serial_line_label;
// The descriptors of the open line (none while the port is closed).
std::vector<int> serial_line_fds();

// The receive side: takes into the ring what the line has, as far as the
// ring has room; the rest waits on the host line (in the kernel), which is
// the flow control a UART's FIFO never had. The platform wait calls it
// whenever the line is readable and the ring has room, as the receive
// interrupt would run.
void serial_receive();

// Run at every sleep of a send wait (XOFF, CTS, a transmitter that the
// caller does not empty) with how long output has made no progress, so
// that the door's input side still serves the sysop's keys and its clock;
// it may end the door. It gives how long the next sleep may last when no
// key, byte or room to write comes first. While it is set and the door is
// not ending, it alone bounds the send waits: no byte is given up on and
// nothing queued is dropped. Null: the waits keep only their own limits
// (a byte's time budget).
extern std::int64_t (*&serial_held_hook)(std::int64_t held_ms);
// An ending decided while output is held: from now on no send waits, and
// XOFF holds nothing; what the line cannot take at once is dropped.
void serial_abandon_waits();

// Whether serial_send would take `size` bytes now without any wait or look
// at the line: so nothing else can run while it sends them.
bool serial_takes_at_once(std::size_t size);
// How many bytes serial_takes_at_once would take now, a figure that holds
// until the line is next used; 0 on a line with modem lines, whose CTS may
// change meanwhile.
std::size_t serial_room_at_once();
void serial_send_byte(std::uint8_t b);
// The same as serial_send_byte for each byte in turn, with the same bytes
// and waits, in runs as long as the line's queue has room for.
void serial_send(std::string_view bytes);
// Hands everything queued to the line, waiting while the line cannot take
// it: under the held hook, or without one within one byte's time budget
// for each stall (what is left then is dropped).
void serial_flush();
bool serial_carrier();
bool serial_rx_ready();
// The oldest byte in the ring, or 255 when it is empty.
std::uint8_t serial_rx_byte();

}  // namespace runtime
