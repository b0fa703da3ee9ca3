// The serial port's settings as the UART would take them: the divisor for a
// speed, the line-control byte for a data format, the FIFO-control byte for
// a trigger level, and the time budget of one byte. Pure arithmetic, so the
// rules hold the same on every host line.
#pragma once

#include <cstdint>
#include <optional>

namespace runtime {

// 115,200 div speed, truncated. Speeds above 115,200 give 0, as the UART's
// arithmetic does; 0 and negative speeds also give 0 (nothing is programmed).
std::uint16_t uart_divisor(std::int32_t speed);

// The rate the line actually runs at: 115,200 div the divisor. A speed above
// 115,200 has no divisor and is taken as it is, for host lines that run
// faster than a PC's UART; 0 means "leave the rate unchanged".
std::int32_t uart_rate(std::int32_t speed);

// The line-control byte for data bits 5-8, parity 0 none, 1 even, 2 odd, and
// stop bits 1 or 2; nothing for a value out of range.
std::optional<std::uint8_t> uart_line_control(int data_bits, int parity, int stop_bits);

// Parity given as 'N', 'E' or 'O' (either case) or as 0, 1, 2; -1 otherwise.
int parity_code(char parity);

// FIFO control for a receive trigger level of 1, 4, 8 or 14; 0 (off) otherwise.
std::uint8_t uart_fifo_control(int level);

// One byte's time budget in PC timer ticks. Every tick that has passed since
// the last look is spent, so the budget is the same time however often the
// sender looks (it sleeps between looks rather than spinning).
struct TickBudget {
    std::uint16_t last = 0;
    std::int32_t left = 0;
    // False once the budget is used up.
    bool spend(std::uint16_t now) {
        left -= static_cast<std::uint16_t>(now - last);  // the tick word wraps at 65536
        last = now;
        return left > 0;
    }
    // How long until it is used up, looked at at `now`: rounded up, so a
    // sleep this long spends it, less than a tick late.
    std::int64_t ms_left(std::uint16_t now) const {
        const std::int32_t ticks = left - static_cast<std::uint16_t>(now - last);
        return ticks <= 0 ? 0 : (static_cast<std::int64_t>(ticks) * 5000 + 90) / 91;  // 18.2 ticks a second
    }
};

inline constexpr std::int32_t send_budget_ticks = 2160;

}  // namespace runtime
