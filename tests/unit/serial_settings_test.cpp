// The port's arithmetic: divisors, the rate a host line runs at, line and
// FIFO control bytes, and the per-byte budget of timer ticks.
#include <gtest/gtest.h>

#include "platform/line_tty.hpp"
#include "runtime/serial_settings.hpp"

using namespace runtime;

namespace {
TEST(SerialSettings, DivisorAndRate) {
    const struct {
        std::int32_t speed;
        std::uint16_t divisor;
        std::int32_t rate;  // what the line is programmed to
        std::int32_t tty;   // the standard rate a tty gets
    } cases[] = {
        {2400, 48, 2400, 2400},
        {9600, 12, 9600, 9600},
        {19200, 6, 19200, 19200},
        {38400, 3, 38400, 38400},
        {57600, 2, 57600, 57600},
        {115200, 1, 115200, 115200},
        {14400, 8, 14400, 19200},
        {28800, 4, 28800, 38400},
        {33600, 3, 38400, 38400},
        {300, 384, 300, 300},
        {110, 1047, 110, 110},
        {1, 0xFFFF, 1, 50},
        {230400, 0, 230400, 230400},
        {250000, 0, 250000, 230400},
        {0, 0, 0, 0},
        {-9600, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uart_divisor(c.speed), c.divisor) << c.speed;
        EXPECT_EQ(uart_rate(c.speed), c.rate) << c.speed;
        EXPECT_EQ(platform::tty_standard_rate(uart_rate(c.speed)), c.tty) << c.speed;
    }
}

TEST(SerialSettings, LineControl) {
    const struct {
        int data, parity, stop;
        int lcr;  // -1: refused, nothing written
    } cases[] = {
        {8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 1, 0x00}, {6, 1, 2, 0x1D}, {4, 0, 1, -1},
        {9, 0, 1, -1},   {8, 3, 1, -1},   {8, -1, 1, -1},  {8, 0, 0, -1},   {8, 0, 3, -1},
    };
    for (const auto& c : cases) {
        const auto lcr = uart_line_control(c.data, c.parity, c.stop);
        EXPECT_EQ(lcr ? *lcr : -1, c.lcr) << c.data << "/" << c.parity << "/" << c.stop;
    }
    EXPECT_EQ(parity_code('N'), 0);
    EXPECT_EQ(parity_code('e'), 1);
    EXPECT_EQ(parity_code('O'), 2);
    EXPECT_EQ(parity_code(2), 2);
    EXPECT_EQ(parity_code('M'), -1);
}

TEST(SerialSettings, FifoControl) {
    const std::pair<int, int> cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {0, 0}, {2, 0}, {16, 0}};
    for (auto [level, fcr] : cases) EXPECT_EQ(uart_fifo_control(level), fcr) << level;
}

TEST(SerialSettings, TickBudgetSpendsElapsedTicksAcrossTheWrap) {
    TickBudget b{65530, 10};
    EXPECT_TRUE(b.spend(65530));  // nothing passed
    EXPECT_TRUE(b.spend(65535));  // 5 left
    EXPECT_TRUE(b.spend(3));      // 4 more across the wrap: 1 left
    EXPECT_FALSE(b.spend(4));
    TickBudget late{0, send_budget_ticks};
    EXPECT_TRUE(late.spend(2159));
    EXPECT_FALSE(late.spend(2160));
}

TEST(SerialSettings, TickBudgetSaysHowLongItLasts) {
    const TickBudget b{65530, 10};
    EXPECT_EQ(b.ms_left(65530), 550);  // 10 ticks of 54.9 ms, rounded up
    EXPECT_EQ(b.ms_left(3), 55);       // 9 spent across the wrap
    EXPECT_EQ(b.ms_left(4), 0);
    EXPECT_EQ(b.ms_left(100), 0);
    // A sleep of that long, from anywhere inside the tick, spends it.
    for (std::int64_t now_ms : {0, 1, 27, 54}) {
        const auto tick = [](std::int64_t ms) { return static_cast<std::uint16_t>(ms * 91 / 5000); };
        TickBudget full{tick(now_ms), send_budget_ticks};
        const std::int64_t wake = now_ms + full.ms_left(tick(now_ms));
        EXPECT_FALSE(full.spend(tick(wake))) << now_ms;
        EXPECT_LT(wake - now_ms, static_cast<std::int64_t>(send_budget_ticks) * 5000 / 91 + 55) << now_ms;
    }
}
}  // namespace
