// The serial driver over the in-memory line with the fake clock: opening and
// closing, settings, the per-byte budget of the CTS and transmitter waits,
// the untimed XOFF wait, and the ring behind serial_rx_byte.
#include <gtest/gtest.h>

#include <string>

#include "door_fixture.hpp"
#include "queue_line.hpp"
#include "runtime/door_input.hpp"
#include "runtime/serial.hpp"
#include "runtime/serial_settings.hpp"

namespace {
class SerialDriver : public DoorFixture {};

// 2160 ticks at 18.2 a second.
constexpr std::int64_t budget_ms = send_budget_ticks * 5000 / 91;

TEST_F(SerialDriver, OpenRaisesDtrAndRtsAndCloseLeavesDtrOn) {
    EXPECT_TRUE(serial_is_open());
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(serial_port().fifo_control, 0xC1);
    serial_close();
    EXPECT_FALSE(serial_is_open());
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
    EXPECT_TRUE(line.closed);
    EXPECT_EQ(serial_port().modem_control & 0x0B, 0x01);
    EXPECT_EQ(serial_port().fifo_control, 0);
    // Closed: nothing is sent, nothing arrives, no carrier; closing again changes nothing.
    line.closed = false;
    line.incoming = "x";
    serial_send_byte('a');
    serial_close();
    EXPECT_EQ(line.sent, "");
    EXPECT_FALSE(serial_rx_ready());
    EXPECT_FALSE(serial_carrier());
    EXPECT_FALSE(line.closed);
}

TEST_F(SerialDriver, ConfigureProgramsTheLine) {
    serial_configure(14400, 8, 'N', 1);
    EXPECT_EQ(serial_port().divisor, 8);
    EXPECT_EQ(line.rate, 14400);
    EXPECT_EQ(serial_port().line_control, 0x03);
    EXPECT_EQ(line.data_bits, 8);
    EXPECT_EQ(line.parity, 0);
    // A speed of 0 and a bad format leave what was programmed.
    serial_configure(0, 9, 'N', 1);
    serial_set_line(8, 3, 1);
    EXPECT_EQ(line.rate, 14400);
    EXPECT_EQ(serial_port().divisor, 8);
    EXPECT_EQ(serial_port().line_control, 0x03);
    serial_configure(2400, 7, 'E', 2);
    EXPECT_EQ(serial_port().divisor, 48);
    EXPECT_EQ(serial_port().line_control, 0x1E);
    EXPECT_EQ(line.parity, 1);
    EXPECT_EQ(line.stop_bits, 2);
}

TEST_F(SerialDriver, ConfigureOnAClosedPortDoesNothing) {
    serial_close();
    serial_configure(9600, 8, 'N', 1);
    EXPECT_EQ(line.rate, 0);
    EXPECT_EQ(serial_port().line_control, 0);
}

TEST_F(SerialDriver, ByteGivesUpWhenCtsStaysOffForItsBudgetAndTheNextGetsAFreshOne) {
    line.cts_on = false;
    serial_send_byte('a');
    EXPECT_EQ(line.sent, "");
    EXPECT_GE(fake_clock.now_ms, budget_ms - 60);
    EXPECT_LE(fake_clock.now_ms, budget_ms + 120);
    const std::int64_t start = fake_clock.now_ms;
    fake_clock.at(start + 100'000, [this] { line.cts_on = true; });
    serial_send_byte('b');
    EXPECT_EQ(line.sent, "b");
    EXPECT_LE(fake_clock.now_ms - start, 100'000 + 60);
}

TEST_F(SerialDriver, ByteGivesUpWhenTheTransmitterNeverEmpties) {
    line.tx_empty = false;
    serial_send_byte('a');
    EXPECT_EQ(line.sent, "");
    EXPECT_GE(fake_clock.now_ms, budget_ms - 60);
    EXPECT_LE(fake_clock.now_ms, budget_ms + 120);
    EXPECT_GT(line.flushes, 0);  // it kept offering the queue to the line
}

TEST_F(SerialDriver, CtsAndTransmitterShareOneBudget) {
    line.cts_on = false;
    line.tx_empty = false;
    fake_clock.at(budget_ms / 2, [this] { line.cts_on = true; });
    serial_send_byte('a');
    EXPECT_EQ(line.sent, "");
    EXPECT_LE(fake_clock.now_ms, budget_ms + 120);
}

TEST_F(SerialDriver, XoffHoldsOutputWithoutTimeLimitUntilXonOrAnyByte) {
    const struct {
        const char* name;
        std::string release;
        std::string reaches_door;
    } cases[] = {{"XON", "\x11", ""}, {"another byte", "k", "k"}};
    for (const auto& c : cases) {
        line.sent.clear();
        line.incoming = "\x13";
        ASSERT_FALSE(serial_rx_ready()) << c.name;  // taken in, and consumed
        const std::int64_t start = fake_clock.now_ms;
        // Far longer than a byte's budget: this wait has none.
        fake_clock.at(start + 10 * budget_ms, [&] { line.incoming = c.release; });
        serial_send_byte('a');
        EXPECT_EQ(line.sent, "a") << c.name;
        EXPECT_GE(fake_clock.now_ms - start, 10 * budget_ms) << c.name;
        std::string received;
        while (serial_rx_ready()) received += static_cast<char>(serial_rx_byte());
        EXPECT_EQ(received, c.reaches_door) << c.name;
    }
}

TEST_F(SerialDriver, XoffWaitEndsWhenCarrierDrops) {
    line.incoming = "\x13";
    ASSERT_FALSE(serial_rx_ready());  // the XOFF is in, and consumed
    EXPECT_TRUE(serial_port().ring.xoff);
    fake_clock.at(30'000, [this] { line.carrier_on = false; });
    serial_send_byte('a');
    EXPECT_GE(fake_clock.now_ms, 30'000);
    EXPECT_LT(fake_clock.now_ms, 31'000);
}

TEST_F(SerialDriver, XoffNoLongerHoldsTheLinesOfAnEnding) {
    line.incoming = "\x13";
    ASSERT_FALSE(serial_rx_ready());
    const auto good_bye = [] {
        remote_write("bye\r\n");
        serial_flush();
    };
    EXPECT_EQ(ending_through([] { door_halt(0); }, {good_bye}), 0);
    EXPECT_EQ(line.sent, "bye\r\n");
    EXPECT_LT(fake_clock.now_ms, 1000);
}

// A line that takes what is queued slowly, a byte each time the clock
// gets to the next of `takes`.
struct SlowLine final : platform::CallerLine {
    std::size_t left = 0;
    bool discarded = false;
    void send(std::string_view) override {}
    std::size_t queued() const override { return left; }
    void discard() override {
        discarded = true;
        left = 0;
    }
    std::size_t receive(std::uint8_t*, std::size_t) override { return 0; }
    bool carrier() override { return true; }
    bool clear_to_send() override { return true; }
    int input_fd() const override { return -1; }
};

// Each stall of a flush has a budget of its own (about two minutes): a line
// that moves now and then is waited for to the end, one that stops is not.
TEST_F(SerialDriver, AFlushGivesEachStallABudgetOfItsOwn) {
    for (const bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "moving now and then" : "stopped");
        SlowLine slow;
        slow.left = 5;
        serial_attach(&slow);
        const std::int64_t start = fake_clock.now_ms;
        if (moves)
            for (int i = 1; i <= 5; ++i) fake_clock.at(start + i * 100'000, [&slow] { --slow.left; });
        serial_flush();
        EXPECT_EQ(slow.discarded, !moves);
        EXPECT_EQ(fake_clock.now_ms - start >= 500'000, moves);
        fake_clock.events.clear();
        serial_attach(&line);
    }
}

TEST_F(SerialDriver, XoffStaysAcrossReopeningAndEmptyRingYields255) {
    line.incoming = "ab\x13";
    EXPECT_TRUE(serial_rx_ready());
    serial_attach(&line);  // a fresh open empties the ring
    EXPECT_FALSE(serial_rx_ready());
    EXPECT_EQ(serial_rx_byte(), 255);
    EXPECT_TRUE(serial_port().ring.xoff);
}

TEST_F(SerialDriver, EverythingSentIsFlushedBeforeTheDoorSleeps) {
    caller_info.baud_rate = 2400;
    door_write("hello");
    door_idle_wait(10);
    EXPECT_EQ(line.flushed, line.sent.size());
    // The watchdog's message is on its way before the pause that precedes
    // the ending, not only when the line closes.
    try {
        door_read_key();
        ADD_FAILURE() << "no ending";
    } catch (const Halted&) {
    }
    EXPECT_NE(line.sent.find("Keyboard input time has expired!"), std::string::npos);
    EXPECT_EQ(line.flushed, line.sent.size());
}
}  // namespace

// Text sent at once joins the queue as far as it has room, and the rest
// after the queue has left: every byte, in order, the queue never overfull.
TEST_F(SerialDriver, TextLongerThanTheQueueLeavesWholeInOrder) {
    QueueLine small(7);
    serial_attach(&small);
    std::string text;
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('!' + i % 90));
    serial_send(text);
    serial_send("");
    serial_flush();
    serial_attach(&line);
    EXPECT_EQ(small.wire + small.queue, text);
    EXPECT_LE(small.most_queued, small.capacity);
}
