// The serial driver's face to the rest of the door kit. The line it drives
// is a platform CallerLine; with none open, sending does nothing and
// nothing arrives.
#pragma once

#include <cstdint>

#include "platform/line.hpp"

// Opens the host line of COM1 to COM4; any other port leaves it closed.
void serial_open(std::int16_t port, std::int16_t irq);
void serial_configure(std::int32_t speed, int data_bits, char parity, int stop_bits);
void serial_close();

// Makes `line` the open port (nullptr: closed), for tests and for lines the
// door was handed. The driver does not own it.
void serial_attach(platform::CallerLine* line);
bool serial_is_open();

void serial_send_byte(std::uint8_t b);
// Hands what was sent so far to the line (before every wait and at exit).
void serial_flush();
bool serial_carrier();
bool serial_rx_ready();
std::uint8_t serial_rx_byte();
