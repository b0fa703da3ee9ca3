/*
 * Checks the text screen by writing bytes into a fresh Screen and reading its cells back. The
 * helper write sends each byte through screen_write_char, and row turns one line of cells into a
 * string to compare. Two ways of counting meet here: at, cursor_x and cursor_y count from the
 * corner of the screen, while screen_move_cursor and the screen_where calls count from the corner
 * of the current window.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/screen.hpp"

namespace {
using namespace platform;

std::string row(const Screen& s, int r) {
    std::string out;
    for (int c = 1; c <= screen_cols; ++c) out.push_back(static_cast<char>(s.at(c, r).ch));
    // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result is
    // empty.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

void write(Screen& s, const std::string& text) {
    for (char c : text) screen_write_char(s, static_cast<std::uint8_t>(c));
}

TEST(Screen, WritingTheLastColumnWrapsAtOnceAndScrollsOnlyTheWindow) {
    Screen s;
    write(s, "status");  // row 1 stays outside the window below
    screen_set_window(s, 1, 2, 80, 3);
    // Setting the window has put the cursor at its top left, so these fill screen row 2 and leave
    // the cursor on screen row 3, row 2 of the window.
    write(s, std::string(80, 'a'));
    EXPECT_EQ(screen_where_x(s), 1);
    EXPECT_EQ(screen_where_y(s), 2);
    write(s, std::string(80, 'b'));  // fills the last row: the window scrolls
    EXPECT_EQ(row(s, 1), "status");
    EXPECT_EQ(row(s, 2), std::string(80, 'b'));
    EXPECT_EQ(row(s, 3), "");
    EXPECT_EQ(screen_where_y(s), 2);
}

// A run of glyphs lands cell for cell, cursor and scroll as the same bytes
// one at a time: across the window's right edge, its last row, a narrow
// window, and a cursor left outside the window.
TEST(Screen, GlyphRunsLandAsSingleGlyphs) {
    struct Case {
        const char* what;
        Window window;
        int col, row;  // where the cursor starts
        std::size_t length;
    };
    // clang-format off
    const Case cases[] = {
        {"within a row",               {1, 1, 80, 25},  5,  3,  10},
        {"up to the last column",      {1, 1, 80, 25}, 71,  3,  10},
        {"across two rows",            {1, 1, 80, 25}, 71,  3, 100},
        {"past the last row: scrolls", {1, 2, 80, 4},  40,  4, 300},
        {"in a narrow window",         {10, 5, 20, 8}, 15,  8,  50},
        {"from outside the window",    {10, 5, 20, 8},  1,  1,  30},
    };
    // clang-format on
    for (const Case& c : cases) {
        Screen one, runs;
        for (Screen* s : {&one, &runs}) {
            for (int r = 1; r <= screen_rows; ++r) {
                s->cursor_x = 1, s->cursor_y = r;
                // A letter of its own for each row makes a wrong scroll visible. Filling row 25
                // scrolls as well, so rows 1 to 24 end up with C to Z and row 25 is blank.
                write(*s, std::string(80, static_cast<char>('A' + r)));
            }
            screen_set_window(*s, c.window.left, c.window.top, c.window.right, c.window.bottom);
            // Set directly, because screen_move_cursor would ignore a place outside the window,
            // and after screen_set_window, which moves the cursor itself.
            s->cursor_x = c.col, s->cursor_y = c.row;
            s->attr = 0x1E;
        }
        std::string text;
        // The bytes run from 0x20 to 0xE7 and start over after 200, which keeps control codes
        // below 0x20 out of the run.
        for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>(0x20 + i % 200));
        write(one, text);
        screen_write_glyphs(runs, text);
        EXPECT_EQ(runs.cursor_x, one.cursor_x) << c.what;
        EXPECT_EQ(runs.cursor_y, one.cursor_y) << c.what;
        for (int r = 1; r <= screen_rows; ++r)
            for (int col = 1; col <= screen_cols; ++col)
                ASSERT_TRUE(runs.at(col, r).ch == one.at(col, r).ch && runs.at(col, r).attr == one.at(col, r).attr)
                    << c.what << " at " << col << "," << r;
    }
}

TEST(Screen, ControlCharacters) {
    Screen s;
    // BS moves without erasing: from column 4 back to 2, where X replaces b and c stays.
    write(s, "abc\b\bX\r\nY\a");
    EXPECT_EQ(row(s, 1), "aXc");
    EXPECT_EQ(row(s, 2), "Y");
    EXPECT_EQ(s.pending_bells, 1u);
    write(s, "\r\b");  // BS never passes column 1
    EXPECT_EQ(screen_where_x(s), 1);
    write(s, "\n");  // LF keeps the column
    // Z lands in column 1 of row 3, so after the LF Q goes to column 2 of row 4.
    write(s, "Z\nQ");
    EXPECT_EQ(s.at(2, 4).ch, 'Q');
}

TEST(Screen, MovesOutsideTheWindowAreIgnored) {
    Screen s;
    screen_set_window(s, 1, 1, 80, 23);
    screen_move_cursor(s, 10, 5);
    screen_move_cursor(s, 81, 1);
    screen_move_cursor(s, 1, 24);
    screen_move_cursor(s, 0, 3);
    EXPECT_EQ(screen_where_x(s), 10);
    EXPECT_EQ(screen_where_y(s), 5);
    screen_set_window(s, 1, 24, 80, 25);
    EXPECT_EQ(s.cursor_y, 24);
    screen_move_cursor(s, 5, 2);
    EXPECT_EQ(s.cursor_y, 25);
    EXPECT_EQ(screen_where_y(s), 2);
}

TEST(Screen, ClearsFillWithTheCurrentAttribute) {
    Screen s;
    write(s, "hello world");
    s.attr = 0x1F;
    screen_move_cursor(s, 6, 1);
    screen_clear_eol(s);
    EXPECT_EQ(row(s, 1), "hello");
    EXPECT_EQ(s.at(6, 1).attr, 0x1F);
    EXPECT_EQ(s.at(5, 1).attr, 0x07);
    EXPECT_EQ(screen_where_x(s), 6);
    screen_clear_window(s);
    EXPECT_EQ(s.at(80, 25), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen_where_x(s), 1);
}
}  // namespace
