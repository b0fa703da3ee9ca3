#include <gtest/gtest.h>

#include <string>

#include "platform/screen.hpp"

namespace {
using namespace platform;

std::string row(const Screen& s, int r) {
    std::string out;
    for (int c = 1; c <= screen_cols; ++c) out.push_back(static_cast<char>(s.at(c, r).ch));
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

void write(Screen& s, const std::string& text) {
    for (char c : text) screen_write_char(s, static_cast<std::uint8_t>(c));
}

TEST(Screen, WritingTheLastColumnWrapsAtOnceAndScrollsOnlyTheWindow) {
    Screen s;
    write(s, "status");  // row 1 stays outside the window below
    screen_set_window(s, 1, 2, 80, 3);
    write(s, std::string(80, 'a'));
    EXPECT_EQ(screen_where_x(s), 1);
    EXPECT_EQ(screen_where_y(s), 2);
    write(s, std::string(80, 'b'));  // fills the last row: the window scrolls
    EXPECT_EQ(row(s, 1), "status");
    EXPECT_EQ(row(s, 2), std::string(80, 'b'));
    EXPECT_EQ(row(s, 3), "");
    EXPECT_EQ(screen_where_y(s), 2);
}

TEST(Screen, ControlCharacters) {
    Screen s;
    write(s, "abc\b\bX\r\nY\a");
    EXPECT_EQ(row(s, 1), "aXc");
    EXPECT_EQ(row(s, 2), "Y");
    EXPECT_EQ(s.pending_bells, 1u);
    write(s, "\r\b");  // BS never passes column 1
    EXPECT_EQ(screen_where_x(s), 1);
    write(s, "\n");  // LF keeps the column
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
