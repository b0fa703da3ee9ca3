/*
 * Converts port settings to UART register values, keeping no state between calls; uart_rate goes
 * through uart_divisor, so both truncate alike.
 */
#include "runtime/serial_settings.hpp"

#include <algorithm>

namespace runtime {

namespace {
constexpr std::int32_t uart_clock = 115'200;
}  // namespace

std::uint16_t uart_divisor(std::int32_t speed) {
    if (speed <= 0 || speed > uart_clock) return 0;
    // The latch holds 16 bits: a speed below 2 bit/s gets the slowest divisor.
    return static_cast<std::uint16_t>(std::min<std::int32_t>(uart_clock / speed, 0xFFFF));
}

std::int32_t uart_rate(std::int32_t speed) {
    if (speed > uart_clock) return speed;
    const std::uint16_t divisor = uart_divisor(speed);
    // Truncation can raise the rate: 50000 gives divisor 2, hence 57600.
    return divisor == 0 ? 0 : uart_clock / divisor;
}

std::optional<std::uint8_t> uart_line_control(int data_bits, int parity, int stop_bits) {
    if (parity < 0 || parity > 2 || data_bits < 5 || data_bits > 8 || stop_bits < 1 || stop_bits > 2)
        return std::nullopt;
    // 7 data bits, even parity and 2 stop bits give 0x02 | 0x04 | 0x18 = 0x1E.
    auto value = static_cast<std::uint8_t>(data_bits - 5);
    if (stop_bits != 1) value |= 0x04;
    if (parity == 2) value |= 0x08;
    if (parity == 1) value |= 0x18;
    return value;
}

// The numeric codes are raw values, not digits: the character '1' gives -1.
int parity_code(char parity) {
    switch (parity) {
    case 'N':
    case 'n':
    case 0: return 0;
    case 'E':
    case 'e':
    case 1: return 1;
    case 'O':
    case 'o':
    case 2: return 2;
    default: return -1;
    }
}

std::uint8_t uart_fifo_control(int level) {
    switch (level) {
    case 1: return 0x01;
    case 4: return 0x41;
    case 8: return 0x81;
    case 14: return 0xC1;
    default: return 0x00;
    }
}

}  // namespace runtime
