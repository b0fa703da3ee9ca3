// Rows 24-25 in attribute 70h. The door's own window is rows 1-23; a redraw
// borrows the status window and gives the door's window, cursor and colour
// back exactly as they were.
#include "runtime/status_line.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "runtime/door.hpp"

namespace runtime {

namespace {
constexpr std::uint8_t status_attr = 0x70;

// Cells are set directly and a text is cut at column 80: writing the last
// column would wrap, and on row 25 scroll the status window away.
void put_at(platform::Screen& s, int col, int row, std::string_view text) {
    const int y = std::clamp(s.window.top + row - 1, 1, platform::screen_rows);  // as Screen::at takes it
    if (col < 1) {
        const std::size_t off_screen = std::min(text.size(), static_cast<std::size_t>(1 - col));
        text.remove_prefix(off_screen);
        col += static_cast<int>(off_screen);
    }
    if (col > platform::screen_cols) return;
    text = text.substr(0, static_cast<std::size_t>(platform::screen_cols - col + 1));
    platform::Cell* cell = &s.at(col, y);
    for (const char c : text) *cell++ = platform::Cell{static_cast<std::uint8_t>(c), s.attr};
}

// A time text too wide for its place moves left so that it ends in column
// 80: a number cut short would read as another number.
void put_fitting(platform::Screen& s, int col, int row, std::string_view text) {
    const int room = platform::screen_cols - col + 1;
    if (static_cast<int>(text.size()) > room)
        col = std::max(1, platform::screen_cols + 1 - static_cast<int>(text.size()));
    put_at(s, col, row, text);
}

std::string right3(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits;
}

int half(std::size_t length) { return static_cast<int>(length / 2); }

void draw_normal(platform::Screen& s) {
    put_at(s, 2, 1, caller_info.user_name.str() + " ");
    put_at(s, 40 - half(runtime_state.door_name.size()), 1, runtime_state.door_name);
    put_fitting(s, 66, 1, "Time On  : " + right3(time_on_minutes()));
    put_at(s, 2, 2, "Security Level: " + std::to_string(caller_info.security_level));
    put_at(s, 33, 2, "[HOME] For Help");
    const std::string speed = caller_is_remote(caller_info) ? "(" + std::to_string(caller_info.baud_rate) + ")"
                                                            : "(LOCAL)";
    put_at(s, 55 - half(speed.size()), 2, speed);
    put_fitting(s, 66, 2, "Time Left :" + right3(time_left_minutes()));
}

void draw_help(platform::Screen& s) {
    put_at(s, 2, 1, "[F6] Take 5 Minutes");
    put_at(s, 30, 1, "[ALT]+[D] Drop To DOS");
    put_at(s, 65, 1, "[F9] Quit Door");
    put_at(s, 2, 2, "[F7] Give 5 Minutes");
    put_at(s, 30, 2, "[F10] Chat Mode");
    if (door_config.options.lines_given) put_at(s, 65, 2, "[F4] Broadcast");
}

void read_cursor_shape_once() {
    if (runtime_state.saved_cursor_shape == 0xFFFF)
        runtime_state.saved_cursor_shape = platform::console().screen.cursor_shape;
}
}  // namespace

std::int32_t seconds_since(std::int32_t mark, std::int32_t now) { return now - mark; }

std::int32_t session_seconds() {
    return static_cast<std::int32_t>((platform::clock().monotonic_ms() - runtime_state.start_ms) / 1000);
}

// What a count by the clock of the day gives while that clock runs evenly:
// after a whole day it starts again from 0.
std::int16_t time_on_minutes() { return static_cast<std::int16_t>(session_seconds() % 86400 / 60); }

std::int16_t time_left_minutes() { return static_cast<std::int16_t>(caller_info.minutes_allowed - time_on_minutes()); }

void cursor_hide() {
    read_cursor_shape_once();
    platform::console().screen.cursor_shape = platform::cursor_shape_hidden;
}

void cursor_show() {
    read_cursor_shape_once();
    platform::console().screen.cursor_shape = runtime_state.saved_cursor_shape;
}

void status_line_show(bool clear) {
    platform::Screen& s = platform::console().screen;
    cursor_hide();
    const int col = platform::screen_where_x(s);
    const int row = platform::screen_where_y(s);
    const std::uint8_t attr = s.attr;
    platform::screen_set_window(s, 1, 24, 80, 25);
    s.attr = status_attr;
    if (clear) platform::screen_clear_window(s);
    if (runtime_state.status_help_shown)
        draw_help(s);
    else
        draw_normal(s);
    platform::screen_set_window(s, 1, 1, 80, 23);
    platform::screen_move_cursor(s, col, row);
    s.attr = attr;
    cursor_show();
}

}  // namespace runtime
