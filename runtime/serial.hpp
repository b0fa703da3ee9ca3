// The serial driver's face to the rest of the door kit. The line it drives
// is a platform CallerLine; with none open, sending does nothing.
#pragma once

#include <cstdint>

#include "platform/line.hpp"

// Makes `line` the open port (nullptr: closed). The driver does not own it.
void serial_attach(platform::CallerLine* line);
bool serial_is_open();
void serial_send_byte(std::uint8_t b);
void serial_close();
