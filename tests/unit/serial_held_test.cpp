// A caller who holds the door's output (XOFF and then nothing, or a side
// that takes nothing) or floods it with bytes: the sysop's keys, the time
// limit, the inactivity limit and carrier still act, within a tick of the
// fake clock; and the ring takes from the line only what it has room for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "door_fixture.hpp"
#include "platform/line_fd.hpp"
#include "runtime/door_input.hpp"
#include "runtime/serial.hpp"
#include "runtime/serial_ring.hpp"
#include "runtime/status_line.hpp"

namespace {

// Thrown by the fake clock when a test's wait would go on for ever.
struct NeverEnded {};

class HeldOutput : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        start_session_at_noon();
        caller_info.baud_rate = 2400;
        caller_info.minutes_allowed = 60;
        serial_held_hook = door_serve_while_held;
        fake_clock.at(30 * 60'000, [] { throw NeverEnded{}; });
    }
    // A new line, clock and session, for the next case of a table.
    void start_afresh() {
        TearDown();
        line = platform::MemoryLine{};
        fake_clock = platform::FakeClock{};
        SetUp();
    }
    void hold(bool by_xoff) {
        if (by_xoff) {
            line.incoming = "\x13";
            ASSERT_FALSE(serial_rx_ready());
            ASSERT_TRUE(serial_port().ring.xoff);
        } else {
            line.tx_empty = false;  // the caller's side takes nothing
        }
    }
    // Sends bytes until the door ends; the ending's code, or -1.
    int send_until_ending() {
        try {
            for (int i = 0; i < 20; ++i) serial_send_byte('a');
        } catch (const Halted& h) {
            return h.code;
        } catch (const NeverEnded&) {
        }
        return -1;
    }
};

TEST_F(HeldOutput, EndingsStillComeWhileOutputIsHeld) {
    const struct {
        const char* name;
        bool by_xoff;
        std::int64_t event_at;                      // when the event below happens
        void (*event)(platform::MemoryLine& line);  // null: nothing happens
        const char* message;                        // null: an ending without one
        std::int64_t earliest, latest;              // when the ending comes
        std::optional<int> idle_minutes = {};       // the option line's
    } cases[] = {
        {"F9 under XOFF", true, 5'000, [](platform::MemoryLine&) { type_keys(extended(sysop_key::f9)); }, nullptr,
         5'000, 5'300},
        {"F9 with a full side", false, 5'000, [](platform::MemoryLine&) { type_keys(extended(sysop_key::f9)); },
         nullptr, 5'000, 5'300},
        {"carrier lost under XOFF", true, 10'000, [](platform::MemoryLine& l) { l.carrier_on = false; },
         "Loss of Carrier Detected!  Returning to BBS!", 10'000, 10'300},
        {"carrier lost with a full side", false, 10'000, [](platform::MemoryLine& l) { l.carrier_on = false; },
         "Loss of Carrier Detected!  Returning to BBS!", 10'000, 10'300},
        {"the time limit under XOFF", true, 0, [](platform::MemoryLine&) { caller_info.minutes_allowed = 2; },
         "Sorry, your time has expired!", 60'000, 122'000},
        // Held longer than the inactivity limit, and well before the two
        // per-byte budgets that the second byte would reach.
        {"held output under XOFF", true, 0, nullptr, "Keyboard input time has expired!", 180'000, 182'000},
        {"held output with a full side", false, 0, nullptr, "Keyboard input time has expired!", 180'000, 182'000},
        {"held output, idle_minutes = 1", true, 0, nullptr, "Keyboard input time has expired!", 60'000, 62'000, 1},
        {"held output, idle_minutes = 5", false, 0, nullptr, "Keyboard input time has expired!", 300'000, 302'000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        door_config.options.idle_minutes = c.idle_minutes;
        hold(c.by_xoff);
        if (c.event) fake_clock.at(c.event_at, [&] { c.event(line); });
        EXPECT_EQ(send_until_ending(), 0);
        if (c.message)
            EXPECT_NE(screen_text().find(c.message), std::string::npos) << screen_text();
        else
            EXPECT_EQ(screen_text().find("expired"), std::string::npos);
        // The ending's own pause is a second at most; nothing waits after it.
        EXPECT_GE(fake_clock.now_ms, c.earliest);
        EXPECT_LE(fake_clock.now_ms, c.latest + 1'100);
    }
}

TEST_F(HeldOutput, TimeKeysActAtOnceAndTheOthersWaitInOrder) {
    hold(true);
    type_keys("a" + extended(sysop_key::f10) + extended(sysop_key::f7) + "b");
    fake_clock.at(2'000, [this] { line.incoming = "\x11"; });
    serial_send_byte('x');
    EXPECT_EQ(line.sent, "x");
    EXPECT_EQ(caller_info.minutes_allowed, 65);
    const auto& keys = platform::console().keys;
    EXPECT_EQ(std::string(keys.begin(), keys.end()), "a" + extended(sysop_key::f10) + "b");
    EXPECT_NE(row_text(25).find("Time Left : 65"), std::string::npos) << row_text(25);
}

TEST_F(HeldOutput, ASlowReaderIsNoInactivity) {
    // Each byte waits 100 seconds, five minutes in all, but each one leaves.
    for (int i = 0; i < 3; ++i) {
        line.tx_empty = false;
        fake_clock.at(fake_clock.now_ms + 100'000, [this] { line.tx_empty = true; });
        serial_send_byte('a');
    }
    EXPECT_EQ(line.sent, "aaa");
    EXPECT_GE(fake_clock.now_ms, 300'000);
}

// A caller on a socket who stops reading, with the socket full already:
// 300 lines for the caller (30 kB, more than the line's queue holds, so
// some wait to be queued and some wait in the queue) are all delivered in
// order once the caller reads again, and a caller who never reads again is
// ended as inactive at the limit, however many lines keep coming.
TEST_F(HeldOutput, ACallerWhoStopsReadingLosesNothingAndIsEndedAtTheLimit) {
    const struct {
        const char* name;
        std::int64_t reads_again_at;  // negative: never
    } cases[] = {
        {"reads again after 150 s", 150'000},
        {"reads again after 170 s", 170'000},
        {"never reads again", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        const std::string filler(4096, '.');
        std::size_t prefilled = 0;
        for (ssize_t n; (n = ::write(ends[0], filler.data(), filler.size())) > 0;)
            prefilled += static_cast<std::size_t>(n);
        auto socket_line = platform::fd_line({ends[0], ends[0], false}, {});
        serial_attach(socket_line.get());
        std::string got;
        const auto read_all = [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(ends[1], buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        };
        std::function<void()> reading = [&] {
            read_all();
            fake_clock.at(fake_clock.now_ms + 100, reading);
        };
        if (c.reads_again_at >= 0) fake_clock.at(c.reads_again_at, reading);
        std::string lines;
        int code = -1;
        try {
            for (int i = 0; i < 300; ++i) {
                const std::string text = "line " + std::to_string(i) + std::string(90, '-') + "\r\n";
                lines += text;
                for (char ch : text) serial_send_byte(static_cast<std::uint8_t>(ch));
                serial_flush();  // the chat loop's wait for the next line
            }
        } catch (const Halted& h) {
            code = h.code;
        } catch (const NeverEnded&) {
        }
        if (c.reads_again_at >= 0) {
            EXPECT_EQ(code, -1) << screen_text();
            read_all();
            const std::string shown = got.substr(std::min(prefilled, got.size()));
            const std::size_t differs = static_cast<std::size_t>(
                std::mismatch(shown.begin(), shown.end(), lines.begin(), lines.end()).first - shown.begin());
            EXPECT_TRUE(shown == lines) << shown.size() << " of " << lines.size() << " bytes, the first wrong at "
                                        << differs << ", where \"" << lines.substr(differs, 10) << "\" belongs";
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_NE(screen_text().find("Keyboard input time has expired!"), std::string::npos) << screen_text();
            EXPECT_GE(fake_clock.now_ms, 180'000);
            EXPECT_LE(fake_clock.now_ms, 182'000 + 1'100);
        }
        serial_attach(&line);
        socket_line.reset();
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

// Counts the door's sleeps; the fake clock does the rest.
struct CountingClock final : platform::Clock {
    platform::FakeClock& inner;
    int polls = 0;
    explicit CountingClock(platform::FakeClock& c) : inner(c) {}
    platform::TimeOfDay time_of_day() override { return inner.time_of_day(); }
    std::int64_t monotonic_ms() override { return inner.monotonic_ms(); }
    void sleep_ms(int ms) override { inner.sleep_ms(ms); }
    int poll(struct pollfd* fds, unsigned long count, int timeout_ms) override {
        ++polls;
        return inner.poll(fds, count, timeout_ms);
    }
};

// A held wait sleeps until something can change: with nothing happening,
// it wakes at the session's whole minutes (the time left) and at its
// deadlines, not on a timer tick.
TEST_F(HeldOutput, AHeldWaitSleepsUntilSomethingCanChange) {
    const struct {
        const char* name;
        bool by_xoff;
        bool hook;
        int most_polls;  // over 150 seconds
    } cases[] = {
        // At once, at 60 and 120 seconds, and the carrier lost at 150.
        {"XOFF, served", true, true, 4},
        // The same: the hook, not a byte's budget, bounds the wait (one
        // more look is allowed for the room to write that never comes).
        {"full side, served", false, true, 5},
        {"XOFF, no hook", true, false, 1},
        // Two bytes, each giving up once its budget is spent.
        {"full side, no hook", false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        if (!c.hook) serial_held_hook = nullptr;
        hold(c.by_xoff);
        fake_clock.at(150'000, [this] { line.carrier_on = false; });
        CountingClock counting(fake_clock);
        platform::set_clock(&counting);
        try {
            while (fake_clock.now_ms < 150'000) serial_send_byte('a');
        } catch (const Halted&) {
        }
        platform::set_clock(&fake_clock);
        EXPECT_GE(fake_clock.now_ms, 150'000);
        EXPECT_LE(counting.polls, c.most_polls);
    }
}

// Modem lines that wake no wait: carrier and CTS are looked at on a clock.
struct ModemLine final : platform::CallerLine {
    std::int64_t carrier_until = INT64_MAX, cts_from = 0;
    std::string sent;
    void send(std::string_view b) override { sent.append(b); }
    std::size_t receive(std::uint8_t*, std::size_t) override { return 0; }
    bool carrier() override { return platform::clock().monotonic_ms() < carrier_until; }
    bool clear_to_send() override { return platform::clock().monotonic_ms() >= cts_from; }
    bool modem_lines_polled() const override { return true; }
    int input_fd() const override { return -1; }
};

TEST_F(HeldOutput, ModemLinesThatWakeNothingAreLookedAt) {
    ModemLine modem;
    serial_attach(&modem);
    modem.cts_from = 5'000;
    serial_send_byte('a');
    EXPECT_EQ(modem.sent, "a");
    EXPECT_GE(fake_clock.now_ms, 5'000);
    EXPECT_LE(fake_clock.now_ms, 5'060);

    line.incoming = "\x13";
    serial_attach(&line);
    ASSERT_FALSE(serial_rx_ready());  // the XOFF is in
    serial_attach(&modem);
    modem.carrier_until = 20'000;
    EXPECT_EQ(ending_of([] { serial_send_byte('b'); }), 0);
    EXPECT_NE(screen_text().find("Loss of Carrier Detected!"), std::string::npos);
    EXPECT_GE(fake_clock.now_ms, 20'000);
    EXPECT_LE(fake_clock.now_ms, 20'260);
    serial_attach(&line);
}

platform::MemoryLine* ending_line = nullptr;
platform::FakeClock* ending_clock = nullptr;  // null: the line never takes a byte

// An ending's last lines wait on a slow line that takes them, byte by
// byte, but give up on one that takes nothing.
TEST_F(HeldOutput, AnEndingWaitsOnlyForALineThatMoves) {
    for (const bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "slow line" : "line that takes nothing");
        start_afresh();
        line.tx_empty = false;
        ending_line = &line;
        ending_clock = moves ? &fake_clock : nullptr;
        platform::exit_chain_push([] {
            for (char c : std::string("bye")) {
                if (ending_clock) ending_clock->at(ending_clock->now_ms + 300, [] { ending_line->tx_empty = true; });
                serial_send_byte(static_cast<std::uint8_t>(c));
                ending_line->tx_empty = false;
            }
        });
        try {
            platform::halt(0);
        } catch (const Halted&) {
        }
        EXPECT_EQ(line.sent, moves ? "bye" : "");
        EXPECT_LT(fake_clock.now_ms, moves ? 1'000 : 700);
    }
}

TEST_F(HeldOutput, APasteLargerThanTheRingWaitsOnTheLineAndLosesNothing) {
    std::string paste;
    for (int i = 0; i < 5000; ++i) paste += static_cast<char>('a' + i % 26);
    line.incoming = paste;
    serial_receive();
    EXPECT_EQ(line.incoming.size(), paste.size() - 1023);  // the rest is still on the line
    std::string got;
    while (serial_rx_ready()) got += static_cast<char>(serial_rx_byte());
    EXPECT_EQ(got, paste);
    EXPECT_EQ(serial_port().ring.overruns, 0u);
}

TEST_F(HeldOutput, AFloodStillReachesTheWatchStep) {
    caller_info.minutes_allowed = 1;
    line.incoming = std::string(100'000, 'z');
    int keys = 0;
    try {
        for (; keys < 100'000; ++keys) {
            door_read_key();
            fake_clock.now_ms += 10;  // the flood keeps the door busy while time passes
        }
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    EXPECT_NE(screen_text().find("Sorry, your time has expired!"), std::string::npos);
    EXPECT_LE(fake_clock.now_ms, 62'000 + 1'100);
}

// A caller whose bytes never stop: every read is full.
struct FloodLine final : platform::CallerLine {
    std::uint8_t byte = 0x1B;
    std::size_t given = 0;
    void send(std::string_view) override {}
    std::size_t receive(std::uint8_t* buffer, std::size_t size) override {
        if (given > (64u << 20)) throw NeverEnded{};
        std::fill(buffer, buffer + size, byte);
        given += size;
        return size;
    }
    bool carrier() override { return true; }
    bool clear_to_send() override { return true; }
    int input_fd() const override { return -1; }
};

TEST_F(HeldOutput, TheAnsiProbeEndsUnderAFloodAndF9EndsIt) {
    FloodLine flood;
    serial_attach(&flood);
    bool answered = false;
    EXPECT_NO_THROW(answered = door_detect_ansi());
    EXPECT_TRUE(answered);  // its first byte is an ESC
    EXPECT_LT(flood.given, 1u << 20);

    flood.byte = 'x';
    type_keys(extended(sysop_key::f9));
    int code = -1;
    try {
        serial_wait_byte(3);  // a byte at once; the key still acts first
    } catch (const Halted& h) {
        code = h.code;
    }
    EXPECT_EQ(code, 0);
    serial_attach(&line);
}

}  // namespace
