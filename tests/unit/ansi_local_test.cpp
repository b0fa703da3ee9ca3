/*
 * Feeds byte strings to the local ANSI interpreter and checks the cursor, the attribute, the cells
 * and the pending sequence it leaves. A table covers single sequences, and separate tests cover
 * what is kept between bytes, the length limit, eight-bit cursor positions and clearing. The last
 * test takes ansi_local_put, one byte at a time, as the reference for ansi_local_write, which gets
 * the same bytes in two writes cut at every position. A screen and its AnsiLocalState belong
 * together: both start fresh for each run and are passed to each call of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.hpp"
#include "runtime/ansi_local.hpp"

using namespace runtime;

namespace {
using platform::Screen;

struct Case {
    const char* name;
    std::string start_cursor;  // "col,row" before the input, window-relative
    std::string input;
    int col, row;       // cursor afterwards
    std::uint8_t attr;  // attribute afterwards
    std::string row1;   // the window's first row afterwards, trailing blanks cut
};

Screen fresh_screen(int col, int row) {
    Screen s;
    // The window stops at row 23, so row 24 is there to show that nothing outside it is touched.
    platform::screen_set_window(s, 1, 1, 80, 23);
    platform::screen_move_cursor(s, col, row);
    return s;
}

std::string first_row(const Screen& s) {
    std::string r;
    for (int c = 1; c <= 80; ++c) r.push_back(static_cast<char>(s.at(c, 1).ch));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
    // empty string.
    return r.substr(0, r.find_last_not_of(' ') + 1);
}

void run(Screen& s, AnsiLocalState& st, const std::string& bytes) {
    for (char c : bytes) ansi_local_put(s, st, static_cast<std::uint8_t>(c));
}

// Attributes hold the background in the high digit and the foreground in the low one. In the first
// case 0 gives 07, 1 sets bright for 0F, 33 makes it 0E and 44 makes it 1E; blink then adds 80h
// for 9E. A cursor move that would leave the window is dropped whole, not stopped at the edge: 30
// down from row 1 stays on row 1.
const std::vector<Case> cases = {
    {"colour yellow on blue", "1,1", "\x1b[0;1;33;44m", 1, 1, 0x1E, ""},
    {"blink added", "1,1", "\x1b[0;1;33;44m\x1b[5m", 1, 1, 0x9E, ""},
    {"empty m changes nothing", "1,1", "\x1b[m", 1, 1, 0x07, ""},
    {"J alone changes nothing", "1,1", "A\x1b[J", 2, 1, 0x07, "A"},
    {"2J clears and homes", "1,1", "AB\x1b[2J", 1, 1, 0x07, ""},
    {"1J does nothing", "1,1", "AB\x1b[1J", 3, 1, 0x07, "AB"},
    {"restore before save homes", "5,5", "\x1b[u", 1, 1, 0x07, ""},
    {"save and restore", "7,3", "\x1b[s\x1b[10;10H\x1b[u", 7, 3, 0x07, ""},
    {"row and column", "1,1", "\x1b[12;59H", 59, 12, 0x07, ""},
    {"row only", "5,1", "\x1b[7H", 1, 7, 0x07, ""},
    {"row and empty column", "5,2", "\x1b[7;H", 5, 2, 0x07, ""},
    {"bare H homes", "5,5", "\x1b[H", 1, 1, 0x07, ""},
    {"F like H", "5,5", "\x1b[3;4F", 4, 3, 0x07, ""},
    {"up at the top stays", "4,1", "\x1b[A", 4, 1, 0x07, ""},
    {"30 down from row 1 stays", "4,1", "\x1b[30B", 4, 1, 0x07, ""},
    {"down, right, left", "4,4", "\x1b[2B\x1b[3C\x1b[D\x1b[2D", 4, 6, 0x07, ""},
    {"move left off the window stays", "2,2", "\x1b[5D", 2, 2, 0x07, ""},
    {"unknown renditions skipped", "1,1", "\x1b[1;2;3m", 1, 1, 0x0F, ""},
    {"empty parameter resets", "1,1", "\x1b[1;m", 1, 1, 0x07, ""},
    {"broken sequence shows ESC", "1,1", "\x1bx", 3, 1, 0x07, "\x1bx"},
    {"ESC ESC shows one and goes on", "1,1", "AB\x1b\x1b[K", 4, 1, 0x07, "AB\x1b"},
    {"clear to end of line keeps the cursor", "1,1", "ABCD\x1b[3D\x1b[K", 2, 1, 0x07, "A"},
    {"unknown final swallowed", "1,1", "\x1b[5;5zA", 2, 1, 0x07, "A"},
    {"unknown first byte swallowed", "1,1", "\x1b[?A", 2, 1, 0x07, "A"},
    {"tab from column 1", "1,1", "\t", 9, 1, 0x07, ""},
    {"tab from column 8", "8,1", "\t", 9, 1, 0x07, ""},
    {"tab from column 9", "9,1", "\t", 17, 1, 0x07, ""},
    {"BS in column 1 does nothing", "1,1", "\b", 1, 1, 0x07, ""},
    {"BS erases left", "1,1", "ABCD\b", 4, 1, 0x07, "ABC"},
    {"DEL erases like BS", "1,1", "ABCD\x7f", 4, 1, 0x07, "ABC"},
    {"NUL ignored", "1,1", std::string("A\0B", 3), 3, 1, 0x07, "AB"},
    {"form feed clears", "1,1", "AB\f", 1, 1, 0x07, ""},
    {"CR after ESC acts as CR", "5,1", "AB\x1b\r", 1, 1, 0x07, "    AB\x1b"},
    {"background keeps bright and blink", "1,1", "\x1b[1;5m\x1b[42m", 1, 1, 0xAF, ""},
    {"foreground keeps background", "1,1", "\x1b[44m\x1b[31m", 1, 1, 0x14, ""},
    // ESC, "[", "0" and 251 ";" leave room for one byte: the "1" of "13" is
    // kept, the "3" is the 256th byte and dropped, so 13 (no rendition) acts
    // as 1.
    {"a sequence keeps its first 255 bytes", "1,1", "\x1b[0" + std::string(251, ';') + "13m", 1, 1, 0x0F, ""},
};

TEST(AnsiLocal, TableWholeAndByteByByte) {
    for (const Case& c : cases) {
        // stoi stops at the comma, so "7,3" gives column 7 here, and the text after the comma
        // gives row 3 below.
        const int col0 = std::stoi(c.start_cursor);
        const int row0 = std::stoi(c.start_cursor.substr(c.start_cursor.find(',') + 1));
        for (bool split : {false, true}) {
            Screen s = fresh_screen(col0, row0);
            AnsiLocalState st;
            if (split) {
                for (char b : c.input) run(s, st, std::string(1, b));
            } else {
                run(s, st, c.input);
            }
            SCOPED_TRACE(std::string(c.name) + (split ? " (byte by byte)" : ""));
            EXPECT_EQ(platform::screen_where_x(s), c.col);
            EXPECT_EQ(platform::screen_where_y(s), c.row);
            EXPECT_EQ(s.attr, c.attr);
            EXPECT_EQ(first_row(s), c.row1);
        }
    }
}

TEST(AnsiLocal, PendingEscWaitsForTheNextByte) {
    Screen s = fresh_screen(1, 1);
    AnsiLocalState st;
    // An ESC is held back because the next byte decides its meaning: "[" goes on with a sequence,
    // while another byte may show it as a character.
    run(s, st, "A\x1b");
    EXPECT_EQ(first_row(s), "A");
    EXPECT_EQ(st.pending, "\x1b");
    run(s, st, "[1m");
    EXPECT_EQ(s.attr, 0x0F);
    EXPECT_TRUE(st.pending.empty());
}

TEST(AnsiLocal, OverlongParametersAreCutNotFatal) {
    Screen s = fresh_screen(1, 1);
    AnsiLocalState st;
    run(s, st, "\x1b[" + std::string(1000, '1'));
    // ESC, "[" and the first 253 digits fill the 255 bytes; the other 747 digits are dropped. The
    // final "m" must still end the sequence, or the X after it would be swallowed as well.
    EXPECT_EQ(st.pending.size(), 255u);
    run(s, st, "mX");
    EXPECT_TRUE(st.pending.empty());
    EXPECT_EQ(first_row(s), "X");
}

TEST(AnsiLocal, CursorMovesUseTheLowEightBits) {
    Screen s = fresh_screen(1, 1);
    AnsiLocalState st;
    // Column 3 shows that the move was carried out. Had 257 been taken as it stands, it would lie
    // outside the 23 rows.
    run(s, st, "\x1b[257;3H");  // row 257 is row 1 in eight bits
    EXPECT_EQ(platform::screen_where_x(s), 3);
    EXPECT_EQ(platform::screen_where_y(s), 1);
}

TEST(AnsiLocal, ClearsUseTheCurrentAttribute) {
    Screen s = fresh_screen(1, 1);
    AnsiLocalState st;
    run(s, st, "\x1b[44m\x1b[2J");
    // The last cell of the window, so the clear has to reach its far corner. The default 07 with a
    // blue background is 17.
    EXPECT_EQ(s.at(80, 23).attr, 0x17);  // 44 is blue
    EXPECT_EQ(s.at(1, 24).attr, 0x07);   // outside the window
}
// What the interpreter leaves, the whole screen and its own state.
struct Outcome {
    platform::ScreenMemory memory;
    int cursor_x, cursor_y;
    std::uint8_t attr;
    std::string pending;
    int saved_column, saved_row;
    // Compares member by member, so state added to AnsiLocalState is checked only once it has a
    // member here and a value in outcome_of.
    bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(const Screen& s, const AnsiLocalState& st) {
    // The values go in by position. Several neighbours are plain ints, so two in the wrong order
    // would still compile.
    return {s.memory, s.cursor_x, s.cursor_y, s.attr, st.pending, st.saved_column, st.saved_row};
}

// Writes that take glyph runs and whole sequences at once end as the same
// bytes one at a time do, wherever the writes split them.
TEST(AnsiLocal, WritesInRunsMatchByteByByte) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after an embedded NUL; a plain literal would end there when
    // turned into a string.
    const std::vector<std::string> inputs = {
        "plain text, then \x1b[0;1;33;44mcolour\x1b[0;37;40m and back",
        "\x1b[2J\x1b[H\x1b[12;59Hthere\x1b[s\x1b[3;4F\x1b[u\x1b[K",
        "\x1b[A\x1b[2B\x1b[C\x1b[D\x1b[s\x1b[u\x1b[?Ax\x1b[5;5zy\x1b[;5m",
        "a\x1bxb\x1b\x1b[1mc\x1b\rd\x1b[1\x1b[2me",
        "tab\there\bDEL\x7f NUL\0 FF\f bell\a\r\n"s,
        std::string(79, 'w') + "XY\x1b[1;80HZ\r\nnext \xb0\xdb\xff",
        // 254 parameter bytes, one more than a pending sequence keeps (so
        // 15 acts as 1), and 253, all kept.
        "\x1b[0" + std::string(251, ';') + "15mA",
        "\x1b[0" + std::string(250, ';') + "15mB",
        "ends in a sequence \x1b[1;3",
        // Controls and DEL among long runs of glyphs, high bytes beside them.
        "0123456789abcdef\x7fghijklmnopqrs\x1ftuvwxyz\x80\x9f\xa0\xfe\xff ABCDEFGH\x01IJKLMNOP\x1b[1mQRSTUVWX\x1a"s,
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        // Starting in column 3 leaves 78 cells in the row, so the input with 79 w's carries a run
        // of glyphs across the right edge.
        Screen one = fresh_screen(3, 2);
        AnsiLocalState one_st;
        run(one, one_st, in);
        const Outcome expected = outcome_of(one, one_st);
        // Both ends are included: at 0 and at in.size() one write is empty and the other takes the
        // whole input at once.
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            Screen s = fresh_screen(3, 2);
            // One state serves both writes, so a sequence cut in the middle has to go on from what
            // the first write left pending.
            AnsiLocalState st;
            ansi_local_write(s, st, std::string_view(in).substr(0, cut));
            ansi_local_write(s, st, std::string_view(in).substr(cut));
            EXPECT_TRUE(outcome_of(s, st) == expected) << "written in two at " << cut;
        }
    }
}
}  // namespace
