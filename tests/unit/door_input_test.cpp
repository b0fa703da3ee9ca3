#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "door_fixture.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/door_input.hpp"
#include "runtime/status_line.hpp"

namespace {
class DoorInput : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        start_session_at_noon();
    }
    void TearDown() override {
        sysop_chat_hook = nullptr;
        DoorFixture::TearDown();
    }
};

TEST_F(DoorInput, LocalKeyIsServedBeforeTheCallersByte) {
    caller_info.baud_rate = 2400;
    line.incoming = "r";
    type_keys("L");
    EXPECT_EQ(door_read_key(), 'L');
    EXPECT_EQ(door_read_key(), 'r');
}

TEST_F(DoorInput, CallersNulIsAKeyButLocalExtendedKeysNeverAre) {
    caller_info.baud_rate = 2400;
    line.incoming = std::string("\0", 1);
    type_keys(extended(0x48) + "k");  // an arrow key is swallowed
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(door_read_key(), 0);
}

// The clock set two hours on, then back again, while the door waits: no
// minute is used up and no inactivity period ends early.
TEST_F(DoorInput, ClockStepsNeitherEndTheSessionNorTheWait) {
    caller_info.baud_rate = 2400;
    fake_clock.at(10'000, [this] { fake_clock.day_start_seconds += 7200; });
    fake_clock.at(20'000, [this] { fake_clock.day_start_seconds -= 7300; });
    fake_clock.at(150'000, [this] { line.incoming = "k"; });
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(time_on_minutes(), 2);
}

TEST_F(DoorInput, InactivityEndsTheDoorAfterThreeFullMinutePeriods) {
    caller_info.baud_rate = 2400;
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    const std::int64_t waited_ms = fake_clock.now_ms - 1000;  // the pause before ending
    EXPECT_GE(waited_ms, 183'000);
    EXPECT_LT(waited_ms, 186'000);
    EXPECT_NE(screen_text().find("Keyboard input time has expired!"), std::string::npos);
    EXPECT_EQ(line.sent.find("\x1b[23;1H"), 0u);
    EXPECT_NE(line.sent.find("Keyboard input time has expired!\x1b[0;37;40m\r\n"), std::string::npos);
}

TEST_F(DoorInput, MinutePeriodsAreMeasuredAcrossMidnight) {
    fake_clock.day_start_seconds = 86400 - 90;
    runtime_state.start_time = StartTime{23, 58, 30};
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    EXPECT_GE(fake_clock.now_ms - 1000, 183'000);
    EXPECT_LT(fake_clock.now_ms - 1000, 186'000);
}

TEST_F(DoorInput, SysopKeysRestartTheWaitAndNeverReachTheDoor) {
    // HOME after two idle minutes: the count starts again, so the ending
    // comes three full periods after the key, not one.
    fake_clock.at(130'000, [] { type_keys(extended(0x47)); });
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    EXPECT_GE(fake_clock.now_ms - 1000, 130'000 + 183'000);
    EXPECT_LT(fake_clock.now_ms - 1000, 130'000 + 186'000);
    EXPECT_TRUE(runtime_state.status_help_shown);
    EXPECT_NE(row_text(24).find("[F6] Take 5 Minutes"), std::string::npos);
}

TEST_F(DoorInput, TakingTimeEndsTheSessionAtTheNextPass) {
    caller_info.minutes_allowed = 10;
    type_keys(extended(0x40) + extended(0x41) + extended(0x40) + extended(0x40));
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    EXPECT_EQ(caller_info.minutes_allowed, 0);
    EXPECT_NE(screen_text().find("Sorry, your time has expired!"), std::string::npos);
    EXPECT_LT(fake_clock.now_ms, 2000);
}

TEST_F(DoorInput, F9EndsAtOnceWithoutAMessage) {
    type_keys(extended(0x43) + "x");
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    EXPECT_EQ(screen_text().find("expired"), std::string::npos);
    EXPECT_EQ(fake_clock.now_ms, 0);
}

TEST_F(DoorInput, LostCarrierEndsWhenAWaitBegins) {
    caller_info.baud_rate = 2400;
    line.carrier_on = false;
    line.incoming = "x";
    EXPECT_EQ(ending_of([] { door_read_key(); }), 0);
    EXPECT_NE(screen_text().find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos);
    EXPECT_EQ(fake_clock.now_ms, 0);  // no pause
}

TEST_F(DoorInput, F10RunsSysopChatOnlyWhenNoneRuns) {
    static int runs = 0;
    runs = 0;
    sysop_chat_hook = [] { ++runs; };
    type_keys(extended(0x44) + "a");
    EXPECT_EQ(door_read_key(), 'a');
    runtime_state.sysop_chat_active = true;
    type_keys(extended(0x44) + "b");
    EXPECT_EQ(door_read_key(), 'b');
    EXPECT_EQ(runs, 1);
}

TEST_F(DoorInput, StatusLineIsNeverSentToTheCaller) {
    caller_info.baud_rate = 2400;
    caller_info.user_name = "Visible Only Locally";
    type_keys(extended(0x47) + extended(0x40) + extended(0x47) + "z");
    EXPECT_EQ(door_read_key(), 'z');
    status_line_show(true);
    EXPECT_EQ(line.sent, "");
    EXPECT_NE(row_text(24).find("Visible Only Locally"), std::string::npos);
}

TEST_F(DoorInput, ReadLineEditing) {
    caller_info.baud_rate = 2400;
    caller_info.ansi_enabled = false;
    const struct {
        const char* name;
        std::string keys;
        std::string line;
        std::string echoed;
        std::size_t keep = 255;
    } cases[] = {
        {"BS on empty sends nothing", "\bab\b\r", "a", "ab\b \b\r\n"},
        {"DEL erases like BS", "ab\x7f\r", "a", "ab\b \b\r\n"},
        {"DEL on empty sends nothing",
         "\x7f"
         "a\r",
         "a", "a\r\n"},
        {"control bytes are stored and shown as dots", "\x1b\t\na\x0c\x07\r", "\x1b\t\na\x0c\x07", "...a..\r\n"},
        {"CR alone", "\r", "", "\r\n"},
        {"beyond 255 a paste rings once, not echoed", std::string(257, 'x') + "\r", std::string(255, 'x'),
         std::string(255, 'x') + "\a\r\n"},
        {"a full line takes keys again after an erase", "abcd\bef\r", "abe", "abc\a\b \be\a\r\n", 3},
        {"a full line's erase of the last key", "abc\b\b\r", "a", "abc\b \b\b \b\r\n", 3},
    };
    for (const auto& c : cases) {
        line.sent.clear();
        type_keys(c.keys);
        String255 got = "previous";
        door_read_line(got, c.keep);
        EXPECT_EQ(got.str(), c.line) << c.name;
        EXPECT_EQ(line.sent, c.echoed) << c.name;
    }
}

// What reaches the door as keys of the caller's bytes: the escape sequences
// of function and arrow keys are dropped, and so is the NUL or LF that ends
// an Enter sent as CR NUL or CR LF.
TEST_F(DoorInput, CallersBytesAsKeys) {
    caller_info.baud_rate = 2400;
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string incoming;
        std::string keys;  // what door_read_key returns, in order
    } cases[] = {
        {"arrow keys and F1", "\x1b[A\x1b[D\x1bOPx", "x"},
        {"F5 with parameters, then a menu choice", "\x1b[15;2~1", "1"},
        {"Alt with a letter or a digit is no key",
         "\x1bx\x1b"
         "1\x1b q",
         "q"},
        {"ESC before a control byte is ESC", "\x1b\t\x1b\x1b[A", "\x1b\t\x1b"},
        {"a broken sequence keeps the key after it", "\x1b[1\r", "\r"},
        {"CR NUL", "a\r\0b"s, "a\rb"},
        {"CR LF", "a\r\nb", "a\rb"},
        {"two Enters", "\r\0\r\n\r"s, "\r\r\r"},
        {"a second NUL is a key", "\r\0\0"s, "\r\0"s},
        {"NUL and LF alone are keys", "\0x\ny"s, "\0x\ny"s},
        {"only straight after the CR", "\r\x1b[A\n", "\r\n"},
    };
    for (const auto& c : cases) {
        line.incoming = c.incoming;
        std::string got;
        for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(static_cast<char>(door_read_key()));
        EXPECT_EQ(got, c.keys) << c.name;
        EXPECT_FALSE(door_key_waiting()) << c.name;
    }
    // The rest of an Enter may come in a later read.
    line.incoming = "\r";
    EXPECT_EQ(door_read_key(), '\r');
    line.incoming = "\nz";
    EXPECT_EQ(door_read_key(), 'z');
}

TEST_F(DoorInput, CallersLoneEscIsAKeyAndASequenceMayArriveInPieces) {
    caller_info.baud_rate = 2400;
    line.incoming = "\x1b";
    EXPECT_FALSE(door_key_waiting());  // the quiet time has not passed
    const std::int64_t before = fake_clock.now_ms;
    EXPECT_EQ(door_read_key(), 0x1B);
    EXPECT_GE(fake_clock.now_ms - before, caller_quiet_ms);
    EXPECT_LE(fake_clock.now_ms - before, 2 * caller_quiet_ms);
    // A lone ESC found to be a key is read without a second quiet time, in
    // which a key would make it Alt with that key.
    line.incoming = "\x1b";
    EXPECT_FALSE(door_key_waiting());
    fake_clock.now_ms += caller_quiet_ms;
    EXPECT_TRUE(door_key_waiting());
    const std::int64_t decided = fake_clock.now_ms;
    EXPECT_EQ(door_read_key(), 0x1B);
    EXPECT_EQ(fake_clock.now_ms, decided);
    // An ESC taken from the line by other means (the ANSI probe's drain)
    // leaves no quiet time spent for the next one.
    line.incoming = "\x1b";
    EXPECT_FALSE(door_key_waiting());
    serial_rx_byte();
    fake_clock.now_ms += 2 * caller_quiet_ms;
    line.incoming = "\x1b";
    fake_clock.at(fake_clock.now_ms + 10, [this] { line.incoming = "[3~y"; });
    EXPECT_EQ(door_read_key(), 'y');

    // The rest of a sequence comes within the quiet time, however late in
    // it: from a terminal at once, across a network after an acknowledgement.
    const struct {
        const char* first;
        const char* rest;
        int gap_ms;
    } pieces[] = {
        {"\x1b[1", "5~y", 10},
        {"\x1b", "[3~y", 60},
        {"\x1b[", "3~y", 250},
        {"\x1b", "OPy", caller_quiet_ms - 1},
    };
    for (const auto& p : pieces) {
        line.incoming = p.first;
        const std::string rest = p.rest;
        fake_clock.at(fake_clock.now_ms + p.gap_ms, [this, rest] { line.incoming = rest; });
        EXPECT_EQ(door_read_key(), 'y') << p.first << " then " << p.gap_ms << " ms";
        // What a failed case leaves would run into the next.
        fake_clock.events.clear();
        line.incoming.clear();
        while (serial_rx_ready()) serial_rx_byte();
    }
}

// A caller whose terminal sends arrow-key sequences without end.
struct EndlessArrows final : platform::CallerLine {
    int reads = 0;
    void send(std::string_view) override {}
    std::size_t receive(std::uint8_t* buffer, std::size_t size) override {
        if (++reads > 10'000) throw std::runtime_error("the door never stops reading");
        for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>("\x1b[A"[i % 3]);
        return size - size % 3;
    }
    bool carrier() override { return true; }
    bool clear_to_send() override { return true; }
    int input_fd() const override { return -1; }
};

TEST_F(DoorInput, AFloodOfSequencesLeavesTheWaitToTheSysop) {
    caller_info.baud_rate = 2400;
    EndlessArrows flood;
    serial_attach(&flood);
    EXPECT_FALSE(door_key_waiting());
    fake_clock.at(fake_clock.now_ms + 5000, [] { type_keys("s"); });
    EXPECT_EQ(door_read_key(), 's');
    serial_attach(&line);
}

TEST_F(DoorInput, WaitingTest) {
    EXPECT_FALSE(door_key_waiting());
    line.incoming = "x";
    EXPECT_FALSE(door_key_waiting());  // a local session never reads the line
    caller_info.baud_rate = 2400;
    EXPECT_TRUE(door_key_waiting());
}

TEST_F(DoorInput, AnsiProbe) {
    EXPECT_TRUE(door_detect_ansi());  // local: nothing is sent
    EXPECT_EQ(line.sent, "");
    caller_info.baud_rate = 2400;
    line.incoming = "stale";  // flushed before the probe
    fake_clock.at(200, [this] { line.incoming = "\x1b[1;1R"; });
    EXPECT_TRUE(door_detect_ansi());
    EXPECT_EQ(line.sent, "\x1b[6n\b \b\b \b\b \b\b \b");
    EXPECT_FALSE(door_key_waiting());  // the answer was drained
    const std::int64_t before = fake_clock.now_ms;
    EXPECT_FALSE(door_detect_ansi());
    EXPECT_GE(fake_clock.now_ms - before, 2900);  // three tick-seconds
    caller_info.baud_rate = 1200;
    fake_clock.at(fake_clock.now_ms + 100, [this] { line.incoming = "R"; });  // not ESC first
    EXPECT_FALSE(door_detect_ansi());
    // An answer that comes too late is no key.
    line.incoming = "\x1b[12;40Ry";
    EXPECT_EQ(door_read_key(), 'y');
}

// A local key waiting does not end the wait for the caller's answer: it
// sleeps its ticks as before (a wait that returned at once would spin).
TEST_F(DoorInput, AnsiProbeSleepsWhileALocalKeyWaits) {
    caller_info.baud_rate = 2400;
    type_keys("x");
    const std::int64_t before = fake_clock.now_ms;
    EXPECT_FALSE(door_detect_ansi());
    EXPECT_GE(fake_clock.now_ms - before, 2900);
    EXPECT_EQ(door_read_key(), 'x');
}
}  // namespace

namespace {
// A terminal whose key arrives while the door writes to it, as a sysop's
// key does while the screen is being brought up to date.
struct TypingTerminal final : platform::SysopTerminal {
    std::string input;
    std::string arrives_on_write;
    void write(std::string_view) override { input += std::exchange(arrives_on_write, {}); }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, input.size());
        std::copy_n(input.begin(), n, buffer);
        input.erase(0, n);
        return n;
    }
    int input_fd() const override { return -1; }
    platform::TermSize size() const override { return {}; }
    void suspend() override {}
    void resume() override {}
};

// A door input test with a sysop's terminal of type `Terminal`.
template <typename Terminal>
class DoorInputOn : public DoorInput {
protected:
    Terminal* terminal = nullptr;
    void SetUp() override {
        DoorInput::SetUp();
        auto t = std::make_unique<Terminal>();
        terminal = t.get();
        platform::console_attach(std::move(t), false);
        platform::console().pending.clear();
    }
    void TearDown() override {
        platform::console_attach(nullptr, false);
        DoorInput::TearDown();
    }
};
using DoorInputKeys = DoorInputOn<platform::MemoryTerminal>;
using DoorInputWhileWriting = DoorInputOn<TypingTerminal>;

TEST_F(DoorInputKeys, LoneEscIsAKeyAfterItsQuietTime) {
    terminal->input = "\x1b";
    const std::int64_t before = fake_clock.now_ms;
    EXPECT_EQ(door_read_key(), 0x1B);
    EXPECT_LE(fake_clock.now_ms - before, 2 * platform::esc_quiet_ms);
}

TEST_F(DoorInputKeys, KeyTestActsOnSysopKeysAndGoesOn) {
    terminal->input = "\x1b[H";  // HOME
    EXPECT_FALSE(door_key_waiting());
    EXPECT_TRUE(runtime_state.status_help_shown);
    terminal->input = "\x1b[17~x";  // F6, then a letter
    EXPECT_TRUE(door_key_waiting());
    EXPECT_EQ(caller_info.minutes_allowed, 55);
    EXPECT_EQ(door_read_key(), 'x');
}

// NUL from the sysop's keyboard (Ctrl-@, Ctrl-Space) has no function: the
// key after it stays an ordinary key, not F9 (C) or Alt-D (Space).
TEST_F(DoorInputKeys, SysopsNulIsAKeyWithoutAFunction) {
    static bool dropped = false;
    dropped = false;
    drop_to_dos_hook = [] { dropped = true; };
    terminal->input = std::string("\0C\0 ", 4);
    EXPECT_EQ(door_read_key(), 'C');
    EXPECT_EQ(door_read_key(), ' ');
    EXPECT_FALSE(dropped);
    drop_to_dos_hook = nullptr;
}
}  // namespace

namespace {
// The key is read off the terminal just before the wait would sleep; it
// must end the wait at once, not after the next second.
TEST_F(DoorInputWhileWriting, KeyThatArrivesDuringOutputEndsTheWaitAtOnce) {
    for (const std::int32_t baud : {0, 2400}) {
        caller_info.baud_rate = baud;
        platform::console_flush();
        terminal->arrives_on_write = "k";
        screen().at(1, 1).ch = static_cast<std::uint8_t>('A' + baud % 7);  // something to write
        const std::int64_t before = fake_clock.now_ms;
        EXPECT_EQ(door_read_key(), 'k');
        EXPECT_LT(fake_clock.now_ms - before, 100) << "baud " << baud;
    }
}
}  // namespace

namespace {
// The inactivity limit that idle_minutes sets, at a wait for a key, with
// the seconds of the test-only setting where a case gives them.
TEST_F(DoorInput, IdleMinutesSetTheInactivityLimit) {
    const struct {
        const char* name;
        std::optional<int> minutes;
        std::optional<int> test_seconds;
        std::int64_t ends_from_ms, ends_before_ms;  // -1: no ending before a key at ten minutes
    } cases[] = {
        {"one minute", 1, {}, 60'000, 61'000},
        {"ten minutes", 10, {}, 600'000, 601'000},
        {"the test's seconds", 5, 20, 20'000, 21'000},
        {"zero leaves it to the BBS", 0, {}, -1, -1},
        {"zero is not turned on by the test's seconds", 0, 20, -1, -1},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        line.sent.clear();
        caller_info.baud_rate = 2400;
        door_config.options.idle_minutes = c.minutes;
        door_config.options.idle_test_seconds = c.test_seconds;
        if (c.ends_from_ms < 0) {
            fake_clock.at(599'000, [this] { line.incoming = "k"; });
            EXPECT_EQ(door_read_key(), 'k') << c.name;
            continue;
        }
        const std::int64_t start = fake_clock.now_ms;
        EXPECT_EQ(ending_of([] { door_read_key(); }), 0) << c.name;
        const std::int64_t waited_ms = fake_clock.now_ms - start - 1000;  // the pause before ending
        EXPECT_GE(waited_ms, c.ends_from_ms) << c.name;
        EXPECT_LT(waited_ms, c.ends_before_ms) << c.name;
        EXPECT_NE(line.sent.find("Keyboard input time has expired!"), std::string::npos) << c.name;
        // Only a watched wait of chat mode warns.
        EXPECT_EQ(line.sent.find("press any key"), std::string::npos) << c.name;
    }
}

// Chat mode's watched wait: one line with the bell before the limit, the
// limit started again by a key, and without the option line no warning.
TEST_F(DoorInput, AReaderInChatModeIsWarnedOnceBeforeTheLimit) {
    const std::string warning =
        "\a\x1b[0;1;31;40m\xFE No key for a while: press any key within 30 seconds to stay on-line.";
    const struct {
        const char* name;
        std::optional<int> minutes;
        int key_at_s;       // a key then (0: none)
        int warnings;       // how many came before the ending
        int ended_after_s;  // of the wait's start
    } cases[] = {
        {"warned at 2:30 and ended at 3:00", 3, 0, 1, 180},
        {"a key after the warning starts the limit again", 3, 170, 2, 350},
        {"a key before the warning: none until 30 s before its end", 3, 100, 1, 280},
        {"without the option line no warning, the minutes as before", {}, 0, 0, 183},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        line.sent.clear();
        caller_info.baud_rate = 2400;
        door_config.options.idle_minutes = c.minutes;
        if (c.key_at_s) fake_clock.at(fake_clock.now_ms + c.key_at_s * 1000, [this] { line.incoming = "k"; });
        const std::int64_t start = fake_clock.now_ms;
        EXPECT_EQ(ending_of([] {
                      InputWatch w;
                      w.warn_reader = true;
                      door_watch_begin(w);
                      for (;;)
                          if (door_watched_wait(w, 1000)) {
                              door_read_key();
                              door_watch_begin(w);
                          }
                  }),
                  0)
            << c.name;
        const std::int64_t ended_s = (fake_clock.now_ms - start - 1000) / 1000;
        EXPECT_GE(ended_s, c.ended_after_s) << c.name;
        EXPECT_LE(ended_s, c.ended_after_s + 3) << c.name;
        std::size_t found = 0;
        for (std::size_t at = line.sent.find(warning); at != std::string::npos; at = line.sent.find(warning, at + 1))
            ++found;
        EXPECT_EQ(found, static_cast<std::size_t>(c.warnings)) << c.name << "\n" << line.sent;
    }
}
}  // namespace
