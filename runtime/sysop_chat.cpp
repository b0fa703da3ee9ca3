// Sysop chat. Each half keeps its own cursor; the chat writes only through
// door output, so the caller's screen and the console show the same thing,
// and the row text that a wrap looks at is read back from the console.
//
// A caller whose ANSI flag is off but whose terminal answers the probe gets
// the split screen with ANSI switched on for the chat and its restore: the
// layout cannot be drawn without colours and positions, and the terminal
// has just shown that it understands them.
#include "runtime/sysop_chat.hpp"

#include <array>
#include <span>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/door_input.hpp"
#include "runtime/saved_screen.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"

namespace runtime {

namespace {
using platform::Cell;

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t form_feed = 0x0C;
constexpr int half_rows = 10;
constexpr int carried_rows = 4;
constexpr int wait_ms = 1000;  // also serves a line whose driver cannot wake the wait

// The four rows a scroll carries over, or the one row a word wrap reads.
using ScrollBuffer = std::array<Cell, carried_rows * platform::screen_cols>;

struct ChatHalf {
    std::int16_t colour;
    int first_row;
    int column;
    int row;
};

bool remote() { return caller_is_remote(caller_info); }

std::string characters(std::span<const Cell> cells) {
    std::string s;
    for (const Cell& c : cells) s.push_back(static_cast<char>(c.ch));
    return s;
}

void write_char(std::uint8_t c) { door_write(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

void erase_left(int times) {
    for (int i = 0; i < times; ++i) door_write("\b \b");
}

// Sleeps until a key or a byte may be waiting. A lone ESC so far on the
// console is decided after its quiet time, so that ESC ends the chat at once.
void chat_wait() { door_idle_wait(platform::console().pending.empty() ? wait_ms : platform::esc_quiet_ms); }

// ---------------------------------------------------------------- split screen

void draw_split_screen() {
    // Clears on terminals of both kinds (a form feed does not on xterm's).
    door_write("\x1b[2J");
    door_goto_xy(1, 11);
    door_set_color(color::yellow, color::black);
    door_write(std::string(platform::screen_cols, '\xCD'));
    door_goto_xy(33, 11);
    door_write("[");
    door_set_color(color::light_green, color::black);
    door_write(" Chat Mode ");
    door_set_color(color::yellow, color::black);
    door_write("]");
    door_goto_xy(1, 1);
    door_set_color(color::white, color::black);
}

void new_line(ChatHalf& h) {
    ++h.row;
    h.column = 1;
    if (h.row == h.first_row + half_rows) {
        chat_scroll_window(h.colour);
        h.row = h.first_row + carried_rows;
    }
    door_goto_xy(static_cast<std::int16_t>(h.column), static_cast<std::int16_t>(h.row));
}

void put_in_half(ChatHalf& h, std::uint8_t c) {
    if (c == '\r' || (c == ' ' && h.column == 79)) {
        new_line(h);
    } else if (c == '\b') {
        if (h.column == 1) return;
        erase_left(1);
        --h.column;
    } else if (h.column != platform::screen_cols) {
        write_char(c);
        ++h.column;
    } else {
        ScrollBuffer scroll_buffer;
        screen_save(1, h.row, platform::screen_cols, h.row, scroll_buffer);
        const std::string carry = chat_wrap_word(characters(std::span(scroll_buffer).first(platform::screen_cols - 1)),
                                                 c);
        new_line(h);
        door_write(carry);
        h.column = static_cast<int>(carry.size()) + 1;
    }
}

void make_active(ChatHalf*& active, ChatHalf& h) {
    if (active == &h) return;
    active = &h;
    door_set_color(h.colour, color::black);
    door_goto_xy(static_cast<std::int16_t>(h.column), static_cast<std::int16_t>(h.row));
}

void split_screen_chat() {
    draw_split_screen();
    ChatHalf sysop{color::white, 1, 1, 1};
    ChatHalf caller{color::light_cyan, 12, 1, 12};
    ChatHalf* active = &sysop;
    bool chatting = true;
    while (chatting) {
        if (platform::console_key_waiting()) {
            // After a sysop key door_read_key waits again, and what it
            // returns then, from either side, counts as the sysop's.
            const std::uint8_t c = door_read_key();
            if (c == 0 || c == form_feed) continue;
            make_active(active, sysop);
            if (c == esc)
                chatting = false;
            else
                put_in_half(sysop, c);
        } else if (door_caller_key_waiting()) {
            const std::int16_t c = chat_caller_char(door_read_key());
            if (c < 0) continue;
            make_active(active, caller);
            put_in_half(caller, static_cast<std::uint8_t>(c));
        } else {
            chat_wait();
        }
    }
}

// ---------------------------------------------------------------- line mode

void put_in_line(std::uint8_t c) {
    if (c == '\r') {
        door_writeln("");
        door_writeln("");
    } else if (c == '\b') {
        erase_left(1);
    } else if (c == ' ') {
        write_char(c);
    } else {
        chat_wrap_line(c);
    }
}

void line_mode_chat(std::int32_t minute_mark) {
    door_set_color(color::light_magenta, color::black);
    door_writeln("");
    door_writeln("Chat mode entered..........");
    door_writeln("");
    bool chatting = true;
    while (chatting) {
        if (remote() && !serial_carrier()) door_note_end(SessionEnd::carrier_lost), door_halt(0);
        if (seconds_since(minute_mark, session_seconds()) > 60) {
            status_line_show(false);
            minute_mark = session_seconds();
        }
        if (platform::console_key_waiting()) {
            door_set_color(color::white, color::black);
            const std::uint8_t c = door_read_local_key();
            if (c == esc) {
                chatting = false;
                continue;
            }
            if (c != 0) put_in_line(c);
        }
        if (door_caller_key_waiting()) {
            const std::int16_t c = chat_caller_char(door_read_caller_key());
            if (c >= 0) {
                door_set_color(color::light_cyan, color::black);
                put_in_line(static_cast<std::uint8_t>(c));
            }
        }
        chat_wait();
    }
    runtime_state.sysop_chat_active = false;
    door_set_color(color::light_magenta, color::black);
    door_writeln("");
    door_writeln("Chat mode ended..........");
    serial_flush();
    platform::console_delay(1000);
}
}  // namespace

// ---------------------------------------------------------------- wraps

std::int16_t chat_caller_char(std::uint8_t c) {
    if (c == '\r' || c == '\b') return c;
    if (c == 0x7F) return '\b';
    if (c == 0 || c == '\n' || c == form_feed) return -1;
    return c < 0x20 ? '.' : c;
}

WordWrap chat_word_wrap_plan(std::string_view text, std::uint8_t c) {
    if (c == ' ') return {};
    const std::size_t blank = text.find_last_of(' ');
    if (blank == std::string_view::npos) return {0, true, std::string(1, static_cast<char>(c))};
    std::string carry(text.substr(blank + 1));
    carry.push_back(static_cast<char>(c));
    return {static_cast<int>(text.size() - blank), false, carry};
}

std::string chat_wrap_word(std::string_view text, std::uint8_t c) {
    WordWrap plan = chat_word_wrap_plan(text, c);
    if (plan.line_end) door_writeln("");
    erase_left(plan.erase_count);
    return std::move(plan.carry);
}

LineWrap chat_line_wrap_plan(std::string_view row) {
    // The search stops at column 1: a blank there does not count.
    for (int b = std::min(static_cast<int>(row.size()), 79); b >= 2; --b)
        if (row[static_cast<std::size_t>(b - 1)] == ' ')
            return {true, 79 - b, std::string(row.substr(static_cast<std::size_t>(b)))};
    return {};
}

void chat_wrap_line(std::uint8_t c) {
    const platform::Screen& s = platform::console().screen;
    if (platform::screen_where_x(s) != platform::screen_cols) {
        write_char(c);
        return;
    }
    std::array<Cell, platform::screen_cols - 1> row;
    screen_save(1, s.cursor_y, platform::screen_cols - 1, s.cursor_y, row);
    const LineWrap plan = chat_line_wrap_plan(characters(row));
    if (plan.wrap) {
        erase_left(plan.erase_count);
        door_writeln(" ");
        door_write(plan.moved);
    }
    write_char(c);
}

void chat_scroll_window(std::int16_t colour) {
    const int first = colour == color::white ? 1 : 12;
    ScrollBuffer scroll_buffer;
    screen_save(1, first + half_rows - carried_rows, platform::screen_cols, first + half_rows - 1, scroll_buffer);
    door_goto_xy(1, static_cast<std::int16_t>(first));
    for (int i = 0; i < half_rows; ++i) door_writeln("\x1b[K");
    door_goto_xy(1, static_cast<std::int16_t>(first));
    door_set_color(colour, color::black);
    // Attributes are not carried: the rows come back in the half's colour.
    door_write(characters(scroll_buffer));
}

// ---------------------------------------------------------------- the chat

void sysop_chat() {
    runtime_state.sysop_chat_active = true;
    const std::int32_t minute_mark = session_seconds();
    SavedScreen chat_screen;
    saved_screen_take(chat_screen);
    const bool ansi = caller_info.ansi_enabled;
    if (ansi || door_detect_ansi()) {
        caller_info.ansi_enabled = true;
        split_screen_chat();
        runtime_state.sysop_chat_active = false;
        saved_screen_give_back(chat_screen);
        caller_info.ansi_enabled = ansi;
    } else {
        line_mode_chat(minute_mark);
        saved_screen_give_back(chat_screen);
    }
}

}  // namespace runtime
