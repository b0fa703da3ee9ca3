/*
 * Drives the door's output functions and checks both places where their output goes: the exact
 * bytes on the caller's line and the state of the local console. Setting caller_info.baud_rate
 * makes the session remote; without it nothing is sent. Colour and cursor calls become ANSI
 * sequences for the caller, while the console interprets the same stream into cells, attribute and
 * cursor position. Since line.sent keeps growing, tests clear it after their set-up calls when
 * only later bytes matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "door_fixture.hpp"
#include "queue_line.hpp"
#include "runtime/ansi_local.hpp"
#include "runtime/door.hpp"

namespace {
using DoorOutput = DoorFixture;

// Each sequence starts with a reset, then blink, bold, foreground and background. 0x8C has bit 7
// set (5), bit 3 set (1), colour 4 as foreground (31) and 0 as background (40). PC and ANSI number
// red and blue the other way round, which is why background 1 in 0x1E becomes 44.
TEST(AnsiColorSequence, Examples) {
    const struct {
        std::uint16_t attr;
        const char* seq;
    } cases[] =
        {
            {0x0F, "\x1b[0;1;37;40m"},  {0x07, "\x1b[0;37;40m"},     {0x08, "\x1b[0;1;30;40m"},
            {0x0E, "\x1b[0;1;33;40m"},  {0x8C, "\x1b[0;5;1;31;40m"}, {0x1E, "\x1b[0;1;33;44m"},
            {0x10F, "\x1b[0;1;37;40m"},  // only the low 8 bits count
        };
    for (const auto& c : cases) EXPECT_EQ(ansi_color_sequence(c.attr), c.seq) << std::hex << c.attr;
}

TEST(AnsiColorSequence, EveryAttributeRoundTripsThroughTheLocalInterpreter) {
    for (int a = 0; a < 256; ++a) {
        platform::Screen s;
        // A bit that the sequence failed to set or clear would keep its opposite value and show up
        // in the comparison.
        s.attr = static_cast<std::uint8_t>(~a);  // start from the opposite of every bit
        AnsiLocalState st;
        for (char c : ansi_color_sequence(static_cast<std::uint16_t>(a)))
            ansi_local_put(s, st, static_cast<std::uint8_t>(c));
        EXPECT_EQ(s.attr, a) << "attribute " << a;
        // The sequence must be complete, or the interpreter would swallow the start of the next
        // text.
        EXPECT_TRUE(st.pending.empty());
    }
}

// The line break goes out in grey on black and the colour in use is restored after it, so the
// console also ends at 0x0F.
TEST_F(DoorOutput, WritelnOfEmptyInWhiteSendsGreyBreakThenWhite) {
    caller_info.baud_rate = 2400;
    door_set_color(color::white, color::black);
    // Drops the sequence that door_set_color has just sent.
    line.sent.clear();
    door_writeln("");
    EXPECT_EQ(line.sent, "\x1b[0;37;40m\r\n\x1b[0;1;37;40m");
    EXPECT_EQ(screen().attr, 0x0F);
    EXPECT_EQ(platform::screen_where_y(screen()), 2);
}

TEST_F(DoorOutput, WritelnWithoutAnsiSendsTextAndLineEndOnly) {
    caller_info.baud_rate = 2400;
    caller_info.ansi_enabled = false;
    door_writeln("hi");
    EXPECT_EQ(line.sent, "hi\r\n");
    EXPECT_EQ(row_text(1), "hi");
}

// The calls are dropped whole: the attribute stays 0x07 and the cursor stays in column 3, right
// after "XY". Clearing still works, with a form feed in place of the ANSI sequence.
TEST_F(DoorOutput, AnsiOffSuppressesColourAndCursorOnBothSides) {
    caller_info.baud_rate = 2400;
    caller_info.ansi_enabled = false;
    door_write("XY");
    door_set_color(color::yellow, color::blue);
    door_goto_xy(10, 10);
    EXPECT_EQ(line.sent, "XY");
    EXPECT_EQ(screen().attr, 0x07);
    EXPECT_EQ(platform::screen_where_x(screen()), 3);
    door_clear_screen();
    EXPECT_EQ(line.sent, "XY\f");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(platform::screen_where_x(screen()), 1);
}

// baud_rate is left alone, so the bell has to sound on the console instead of the line.
TEST_F(DoorOutput, LocalSessionSendsNothingAndBeepsLocally) {
    door_set_color(color::light_red, color::dark_grey);
    door_writeln("local");
    door_beep();
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(screen().pending_bells, 1u);
}

TEST_F(DoorOutput, RemoteBeepGoesToTheCallerOnly) {
    caller_info.baud_rate = 9600;
    door_beep();
    EXPECT_EQ(line.sent, "\a");
    EXPECT_EQ(screen().pending_bells, 0u);
}

// Background 8 sets the top attribute bit, so 8 and 12 make 0x8C, sent as blink on black.
// door_get_bg still returns the 8 that was asked for, not the 0 that the sequence shows.
TEST_F(DoorOutput, SetColorWithBlinkingBackground) {
    caller_info.baud_rate = 2400;
    door_set_color(color::light_red, 8);
    EXPECT_EQ(screen().attr, 0x8C);
    EXPECT_EQ(line.sent, "\x1b[0;5;1;31;40m");
    EXPECT_EQ(door_get_fg(), 12);
    EXPECT_EQ(door_get_bg(), 8);
}

// The interpreter's state lasts from one call to the next, so the open sequence is still pending
// when the colour's bytes arrive. The caller gets both pieces unaltered.
TEST_F(DoorOutput, ColourInsideASequenceBegunEarlierIsItsBytes) {
    caller_info.baud_rate = 2400;
    door_write("\x1b[");
    door_set_color(color::yellow, color::blue);
    // The ESC cuts the pending sequence short; the rest shows as text.
    EXPECT_EQ(screen().attr, 0x07);
    EXPECT_EQ(row_text(1), "[0;1;33;44m");
    EXPECT_EQ(line.sent, "\x1b[\x1b[0;1;33;44m");
}

// Writes in a batch reach the caller as the same bytes as without one, in
// one send while the line has room for them all, and wherever its room
// runs out; the console ends the same.
TEST_F(DoorOutput, ABatchSendsTheSameBytesAsWritesOneByOne) {
    caller_info.baud_rate = 2400;
    // Covers what could differ in a batch: colour changes, bytes above 0x7F that UTF-8 callers
    // receive converted, a wrap past column 80 and a sequence split over two calls.
    const auto writes = [] {
        door_set_color(color::yellow, color::blue);
        door_write("menu \xb0\xdb entry ");
        door_writeln("one");
        door_set_color(color::white, color::black);
        door_writeln(std::string(85, 'x'));  // on past column 80
        door_write("\xff\x1b[");             // a sequence the next write finishes
        door_set_color(color::light_red, color::black);
        door_writeln("");
    };
    for (const bool utf8 : {false, true}) {
        // 4096 holds everything, while 40 and 9 run full part way. 9 is even less than one colour
        // sequence such as the 12 bytes of yellow on blue, so a sequence itself gets split.
        for (const std::size_t capacity : {4096u, 40u, 9u}) {
            runtime_state.caller_utf8 = utf8;
            std::string wire[2];
            std::size_t sends[2] = {};
            platform::ScreenMemory console[2];
            for (const bool batched : {false, true}) {
                // Both runs must start from the same attribute and an empty window, or the console
                // comparison would fail for reasons unrelated to the batch.
                screen().attr = 0x07;
                platform::screen_clear_window(screen());
                QueueLine q(capacity);
                serial_attach(&q);
                {
                    // Exists only in the second run, and the inner block ends its life before the
                    // flush and the counting below.
                    std::optional<DoorWriteBatch> batch;
                    if (batched) batch.emplace();
                    writes();
                }
                serial_flush();
                // Joins both parts, so bytes still waiting in the queue count too.
                wire[batched] = q.wire + q.queue;
                sends[batched] = q.sends.size();
                console[batched] = screen().memory;
                // q dies at the end of this round, so the fixture's line is attached again before
                // the pointer to q dangles.
                serial_attach(&line);
            }
            SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "CP437") + ", queue of " + std::to_string(capacity));
            EXPECT_EQ(wire[true], wire[false]);
            EXPECT_TRUE(console[true] == console[false]);
            // With a smaller queue the batch may need several sends, so only the full-size case
            // promises one.
            if (capacity == 4096) {
                EXPECT_EQ(sends[true], 1u);
            }
        }
    }
}

TEST_F(DoorOutput, GotoAndClearScreenBytes) {
    caller_info.baud_rate = 2400;
    door_goto_xy(59, 12);
    // The call takes column then row, but the sequence has the row first: (59, 12) becomes 12;59.
    EXPECT_EQ(line.sent, "\x1b[12;59H");
    EXPECT_EQ(platform::screen_where_x(screen()), 59);
    EXPECT_EQ(platform::screen_where_y(screen()), 12);
    line.sent.clear();
    door_clear_screen();
    EXPECT_EQ(line.sent, "\x1b[2J\x1b[H");
    EXPECT_EQ(platform::screen_where_x(screen()), 1);
    EXPECT_EQ(platform::screen_where_y(screen()), 1);
    // The status rows are redrawn, not blanked, and never sent.
    EXPECT_NE(row_text(25).find("(2400)"), std::string::npos);
}

TEST_F(DoorOutput, AfterColumn80TheCallerIsToldTheNextRow) {
    caller_info.baud_rate = 2400;
    const std::string row(80, 'x');
    door_goto_xy(1, 5);
    line.sent.clear();
    door_write(row + "ab");
    // Terminals differ in when they wrap after column 80, so the caller is told the position: row
    // 5 is full, hence 6;1 before "ab".
    EXPECT_EQ(line.sent, row + "\x1b[6;1Hab");
    // Written in two pieces, and a sequence's final byte in column 80 is no character.
    door_goto_xy(75, 8);
    line.sent.clear();
    door_write("12345");
    door_write("6\x1b[9;1H");
    // "12345" fills columns 75 to 79 and "6" lands in column 80, so one move is added; the second
    // is the text's own.
    EXPECT_EQ(line.sent, "123456\x1b[9;1H\x1b[9;1H");
    door_goto_xy(80, 10);
    line.sent.clear();
    door_write("\x1b[0;37;40m");
    // The colour prints nothing in column 80, so no move is added.
    EXPECT_EQ(line.sent, "\x1b[0;37;40m");
    // At the window's last row the console scrolls, and the caller (with
    // rows below it) is not moved; without ANSI nothing is added.
    door_goto_xy(80, 23);
    line.sent.clear();
    door_write("z");
    EXPECT_EQ(line.sent, "z");
    caller_info.ansi_enabled = false;
    door_write("\r\n" + row);
    EXPECT_EQ(line.sent, "z\r\n" + row);
}

// door_write_int adds no line end, so -5 and 0 run together as "-50". -32768 is the lowest 16-bit
// value, whose positive counterpart does not fit in 16 bits.
TEST_F(DoorOutput, Integers) {
    caller_info.baud_rate = 2400;
    caller_info.ansi_enabled = false;
    door_write_int(-5);
    door_writeln_int(0);
    door_write_int(-32768);
    EXPECT_EQ(line.sent, "-50\r\n-32768");
}
}  // namespace
