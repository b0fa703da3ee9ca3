#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_fixture.hpp"
#include "runtime/caller_charset.hpp"
#include "runtime/caller_charset_settle.hpp"
#include "runtime/caller_text.hpp"

namespace {

std::string utf8_of(std::string_view cp437) {
    std::string out;
    append_caller_utf8(out, cp437);
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(CallerCharset, DoorBytesAsAUtf8TerminalTakesThem) {
    const struct {
        const char* name;
        std::string cp437;
        std::string utf8;
    } cases[] = {
        {"text", "Hello, 123", "Hello, 123"},
        {"box drawing", "\xDA\xC4\xC2\xBF\xB3\xD4\xCD\xCF\xBE", "┌─┬┐│╘═╧╛"},
        {"the bullet and accents", "\xFE \x82\x81", "■ éü"},
        // Controls stay controls: the pictures CP437 shows for them are the
        // console's, not the line's.
        {"controls", "\r\n\a\b\f\x01\x7F", "\r\n\a\b\f\x01\x7F"},
        {"escape sequences", "\x1b[0;1;37;40m\x1b[2J\x1b[H\x1b[12;59H", "\x1b[0;1;37;40m\x1b[2J\x1b[H\x1b[12;59H"},
        // No FFh byte ever goes out, so telnet's doubling has nothing to do.
        {"FFh", "\xFF", "\xC2\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_of(c.cp437), c.utf8) << c.name;
}

TEST(CallerCharset, CallersUtf8IsOneKeyPerCharacter) {
    using S = CallerUtf8::Status;
    const struct {
        const char* name;
        std::string bytes;
        S status;
        std::size_t used;
        std::uint8_t key;
    } cases[] = {
        {"ASCII", "a", S::single, 1, 'a'},
        {"two bytes", "é", S::character, 2, 0x82},
        {"three bytes", "─x", S::character, 3, 0xC4},
        {"a second spelling of a glyph", "\xCE\xB2", S::character, 2, 0xE1},  // Greek beta: the sharp s
        {"no CP437 form", "€", S::unmapped, 3, 0},
        {"four bytes, no CP437 form", "\xF0\x9F\x98\x80", S::unmapped, 4, 0},
        // The pictures of the control bytes are no keys: a note sign must
        // not be Enter, a left arrow not ESC, a house not Backspace.
        {"note sign", "♪", S::unmapped, 3, 0},
        {"left arrow", "←", S::unmapped, 3, 0},
        {"house", "⌂", S::unmapped, 3, 0},
        {"overlong ESC", "\xC0\x9B", S::single, 1, 0xC0},
        {"overlong NUL", "\xE0\x80\x80", S::unmapped, 3, 0},
        {"surrogate", "\xED\xA0\x80", S::unmapped, 3, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", S::unmapped, 4, 0},
        {"a lone continuation byte", "\xA9", S::single, 1, 0xA9},
        {"a lead byte before a key", "\xC3x", S::single, 1, 0xC3},
        {"unfinished", "\xE2\x94", S::unfinished, 2, 0},
    };
    for (const auto& c : cases) {
        const CallerUtf8 got = scan_caller_utf8(bytes_of(c.bytes));
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.used, c.used) << c.name;
        EXPECT_EQ(got.key, c.key) << c.name;
    }
}

TEST(CallerCharset, EveryByteFrom80hComesBackAsItself) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string sent = utf8_of(std::string(1, static_cast<char>(b)));
        const std::vector<std::uint8_t> bytes = bytes_of(sent);
        const CallerUtf8 whole = scan_caller_utf8(bytes);
        EXPECT_EQ(whole.status, CallerUtf8::Status::character) << b;
        EXPECT_EQ(whole.used, sent.size()) << b;
        EXPECT_EQ(whole.key, b) << b;
        // Split anywhere, the first bytes wait for the rest.
        for (std::size_t n = 1; n < bytes.size(); ++n)
            EXPECT_EQ(scan_caller_utf8(std::span(bytes.data(), n)).status, CallerUtf8::Status::unfinished) << b;
    }
}

// Text taken in runs gives the bytes that each byte alone gives, whatever
// the run's length and wherever in it the bytes from 80h lie, after what
// the output already holds.
TEST(CallerCharset, RunsAsByteByByte) {
    std::string text = "plain text of more than eight bytes, then ";
    for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
    text += "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 and a lone \x82 among plain text, ab\xFE";
    for (std::size_t from = 0; from < 48; ++from) {
        for (std::size_t length = 0; from + length <= text.size(); ++length) {
            const std::string_view run = std::string_view(text).substr(from, length);
            std::string one = "before", runs = "before";
            for (const char c : run) {
                const auto b = static_cast<std::uint8_t>(c);
                one += b < 0x80 ? std::string(1, c) : std::string(caller_utf8_of(b));
            }
            append_caller_utf8(runs, run);
            ASSERT_EQ(runs, one) << "from " << from << ", " << length << " bytes";
        }
    }
}

// The door's output and its keys on a caller's line.
class CallerText : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        start_session_at_noon();
        caller_info.baud_rate = 38400;
    }
    std::string keys(std::size_t n) {
        std::string got;
        for (std::size_t i = 0; i < n; ++i) got.push_back(static_cast<char>(door_read_key()));
        return got;
    }
};

TEST_F(CallerText, OnlyTheCallersLineGetsUtf8) {
    for (const bool utf8 : {false, true}) {
        runtime_state.caller_utf8 = utf8;
        line.sent.clear();
        platform::console().screen = platform::Screen{};
        platform::screen_set_window(screen(), 1, 1, 80, 23);
        door_set_color(color::white, color::black);
        door_write("\xDA\xC4\xBF \xFE");
        serial_flush();
        EXPECT_EQ(line.sent, utf8 ? "\x1b[0;1;37;40m┌─┐ ■" : "\x1b[0;1;37;40m\xDA\xC4\xBF \xFE");
        EXPECT_EQ(row_text(1), "\xDA\xC4\xBF \xFE");  // the console keeps CP437
        EXPECT_EQ(screen().cursor_x, 6);              // five characters, whatever the bytes
    }
}

TEST_F(CallerText, Utf8KeysBecomeCp437AndTheRestStaysAsItWas) {
    const struct {
        const char* name;
        bool utf8;
        std::string incoming;
        std::string keys;
    } cases[] = {
        {"accents", true, "é ü\r", "\x82 \x81\r"},
        {"a character without a CP437 form is no key", true, "a€♪b", "ab"},
        {"after an escape sequence", true, "\x1b[Aé", "\x82"},
        // Alt with a key is one ignored key, whatever bytes the key takes.
        {"Alt and a character", true, "\x1b\xC3\xA9z", "z"},
        {"Alt and a character without a CP437 form", true, "\x1b\xE2\x82\xACz", "z"},
        {"Alt and a CP437 caller's byte", false, "\x1b\xC3\xA9z", "\xA9z"},
        {"a byte that begins no character", true, "\xA9z", "\xA9z"},
        {"a CP437 caller's bytes stay bytes", false, "\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        runtime_state.caller_utf8 = c.utf8;
        line.incoming = c.incoming;
        EXPECT_EQ(keys(c.keys.size()), c.keys) << c.name;
        EXPECT_FALSE(door_key_waiting()) << c.name;
    }
}

TEST_F(CallerText, ACharacterSplitBetweenReadsIsOneKey) {
    runtime_state.caller_utf8 = true;
    line.incoming = "\xE2";
    fake_clock.at(fake_clock.now_ms + 10, [this] { line.incoming = "\x94\x80y"; });
    EXPECT_EQ(keys(2), "\xC4y");
    line.incoming = "\x1b\xC3";  // Alt and a character, split
    fake_clock.at(fake_clock.now_ms + 10, [this] { line.incoming = "\xA9q"; });
    EXPECT_EQ(door_read_key(), 'q');
    // A lead byte whose rest never comes is a key of its own once the
    // quiet time has passed.
    line.incoming = "\xC3";
    const std::int64_t before = fake_clock.now_ms;
    EXPECT_EQ(door_read_key(), 0xC3);
    EXPECT_LE(fake_clock.now_ms - before, 2 * caller_quiet_ms);
}

TEST_F(CallerText, SettledFromTheOptionAndByAskingTheTerminal) {
    const struct {
        const char* name;
        CallerCharset setting;
        bool ansi;
        std::string answer;  // "" for none
        bool utf8;
        std::string sent;
    } cases[] = {
        {"cp437", CallerCharset::cp437, true, "", false, ""},
        {"utf8", CallerCharset::utf8, true, "", true, ""},
        {"auto, column 2", CallerCharset::automatic, true, "\x1b[5;2R", true, "\r\xC3\xA9\x1b[6n\r\x1b[K"},
        {"auto, column 3", CallerCharset::automatic, true, "\x1b[5;3R", false, "\r\xC3\xA9\x1b[6n\r\x1b[K"},
        {"auto, keys before the answer", CallerCharset::automatic, true, "yy\x1b[1;2R", true,
         "\r\xC3\xA9\x1b[6n\r\x1b[K"},
        {"auto, no answer", CallerCharset::automatic, true, "", false, "\r\xC3\xA9\x1b[6n\r\x1b[K"},
        {"auto, an answer that is no report", CallerCharset::automatic, true, "\x1b[2R", false,
         "\r\xC3\xA9\x1b[6n\r\x1b[K"},
        // Without ANSI the caller gets no escape sequence to be asked with.
        {"auto without ANSI", CallerCharset::automatic, false, "", false, ""},
    };
    for (const auto& c : cases) {
        runtime_state.caller_utf8 = !c.utf8;
        door_config.options.charset = c.setting;
        caller_info.ansi_enabled = c.ansi;
        line.sent.clear();
        if (!c.answer.empty()) fake_clock.at(fake_clock.now_ms + 100, [&] { line.incoming = c.answer; });
        const std::int64_t before = fake_clock.now_ms;
        settle_caller_charset();
        serial_flush();
        EXPECT_EQ(runtime_state.caller_utf8, c.utf8) << c.name;
        EXPECT_EQ(line.sent, c.sent) << c.name;
        // Bounded: an unanswered question costs a few seconds, once.
        EXPECT_LE(fake_clock.now_ms - before, 4000) << c.name;
        EXPECT_FALSE(door_key_waiting()) << c.name << ": the answer is no key";
    }
    // In a local session there is no line to ask.
    caller_info.baud_rate = 0;
    door_config.options.charset = CallerCharset::automatic;
    line.sent.clear();
    settle_caller_charset();
    EXPECT_FALSE(runtime_state.caller_utf8);
    EXPECT_EQ(line.sent, "");
}

TEST_F(CallerText, AReportThatComesTooLateIsNoKey) {
    runtime_state.caller_utf8 = true;
    line.incoming = "\x1b[12;2Ry";
    EXPECT_EQ(door_read_key(), 'y');
}

}  // namespace
