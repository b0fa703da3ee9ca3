// A door with a remote ANSI caller and the sysop's functions installed, a
// screen to take over, and a model of the caller's terminal: the bytes the
// caller received, played through the ANSI interpreter on a screen of their
// own (an ANSI-BBS terminal: ESC [2J homes, column 80 wraps at once).
#pragma once

#include <stdexcept>
#include <string>

#include "door_fixture.hpp"
#include "runtime/door_input.hpp"
#include "runtime/sysop.hpp"

class SysopFixture : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        start_session_at_noon();
        caller_info.baud_rate = 2400;
        sysop_functions_install();
        // A chat that never ends would wait for ever on the fake clock.
        fake_clock.at(3'600'000, [] { throw std::runtime_error("still waiting after an hour"); });
    }
    void TearDown() override {
        sysop_chat_hook = nullptr;
        drop_to_dos_hook = nullptr;
        DoorFixture::TearDown();
    }

    static std::string f10() { return extended(sysop_key::f10); }
    static std::string alt_d() { return extended(sysop_key::alt_d); }

    // Coloured lines (colours only with ANSI), a full row 23 but for its
    // last cell, and the cursor behind a prompt on row 5.
    static void draw_door_screen() {
        door_clear_screen();
        door_set_color(color::light_green, color::black);
        door_writeln("Welcome to the door");
        door_set_color(color::yellow, color::blue);
        door_writeln("A line on blue");
        door_goto_xy(1, 23);
        door_set_color(color::light_red, color::black);
        door_write(std::string(79, '#'));
        door_goto_xy(30, 5);
        door_set_color(color::white, color::black);
        door_write("Your choice: ");
    }

    platform::Screen caller_view() const {
        platform::Screen s;
        platform::screen_set_window(s, 1, 1, 80, 25);
        AnsiLocalState st;
        for (char c : line.sent) ansi_local_put(s, st, static_cast<std::uint8_t>(c));
        return s;
    }

    // Rows 1-23 alike, characters and colours, but for the last two cells of
    // row 23 (a redraw stops before them), and with `cursor` the cursor in
    // the same place.
    static testing::AssertionResult same_screen(const platform::Screen& want, const platform::Screen& got,
                                                bool cursor = true) {
        for (int row = 1; row <= 23; ++row)
            for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
                const platform::Cell a = want.at(col, row), b = got.at(col, row);
                if (a == b) continue;
                return testing::AssertionFailure()
                       << "row " << row << " col " << col << ": want '" << a.ch << "' attr " << int{a.attr} << ", got '"
                       << b.ch << "' attr " << int{b.attr} << "\n  want: " << text_of(want, row)
                       << "\n  got:  " << text_of(got, row);
            }
        if (cursor && (want.cursor_x != got.cursor_x || want.cursor_y != got.cursor_y))
            return testing::AssertionFailure() << "cursor at " << got.cursor_x << "," << got.cursor_y << ", want "
                                               << want.cursor_x << "," << want.cursor_y;
        return testing::AssertionSuccess();
    }

    static std::string text_of(const platform::Screen& s, int row) {
        std::string t;
        for (int c = 1; c <= platform::screen_cols; ++c) t.push_back(static_cast<char>(s.at(c, row).ch));
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    static std::uint8_t attr_at(int col, int row) { return screen().at(col, row).attr; }
};
