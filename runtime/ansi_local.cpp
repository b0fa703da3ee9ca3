// Grammar, with the state given by the pending sequence:
//   normal:  ESC starts a sequence; NUL is dropped; BS and DEL erase left;
//            TAB pads to the next column 1 + 8k; FF clears the window;
//            anything else is shown.
//   ESC:     "[" opens a control sequence; ESC shows the first ESC and stays
//            pending; anything else shows ESC and the byte as glyphs.
//   ESC [:   s u K H F A B C D act at once; a digit starts parameters; any
//            other byte is swallowed.
//   params:  digits and ";" collect; any other byte is the final and acts
//            (H F A B C D J m); unknown finals are swallowed.
// Numbers are read in 16-bit unsigned arithmetic; cursor moves take the low
// 8 bits and are ignored outside the window.
#include "runtime/ansi_local.hpp"
#include "runtime/records.hpp"

#include <cstring>
#include <string_view>

#include "platform/console.hpp"
#include "platform/pc_colour.hpp"

namespace runtime {

namespace {
using platform::Screen;

constexpr std::uint8_t ESC = 27;
constexpr std::size_t max_pending = 255;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Cursor moves take 8-bit values, as the console's move does.
void move_to(Screen& s, int col, int row) {
    platform::screen_move_cursor(s, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
}

void move_by(Screen& s, int dx, int dy) {
    move_to(s, platform::screen_where_x(s) + dx, platform::screen_where_y(s) + dy);
}

std::uint16_t read_number(std::string_view& rest) {
    std::uint16_t value = 0;
    while (!rest.empty() && is_digit(static_cast<std::uint8_t>(rest.front()))) {
        value = static_cast<std::uint16_t>(value * 10 + (rest.front() - '0'));
        rest.remove_prefix(1);
    }
    return value;
}

bool take_semicolon(std::string_view& rest) {
    if (rest.empty() || rest.front() != ';') return false;
    rest.remove_prefix(1);
    return true;
}

void apply_rendition(Screen& s, std::uint16_t n) {
    if (n == 0) {
        s.attr = 0x07;
    } else if (n == 1) {
        s.attr = static_cast<std::uint8_t>(s.attr | 0x08);
    } else if (n == 5) {
        s.attr = static_cast<std::uint8_t>(s.attr | 0x80);
    } else if (n >= 30 && n <= 37) {
        s.attr = static_cast<std::uint8_t>((s.attr & 0xF8) | platform::swap_pc_ansi_colour(n - 30));
    } else if (n >= 40 && n <= 47) {
        s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | (platform::swap_pc_ansi_colour(n - 40) << 4));
    }
}

// `seq` is the parameter text followed by the final byte.
void act_on_parameters(Screen& s, std::string_view seq) {
    const char final_byte = seq.back();
    std::string_view rest = seq.substr(0, seq.size() - 1);
    switch (final_byte) {
    case 'H':
    case 'F': {
        const std::uint16_t row = read_number(rest);
        if (!take_semicolon(rest)) {
            move_to(s, 1, row);
        } else if (!rest.empty() && is_digit(static_cast<std::uint8_t>(rest.front()))) {
            move_to(s, read_number(rest), row);
        }
        break;
    }
    case 'A': move_by(s, 0, -read_number(rest)); break;
    case 'B': move_by(s, 0, read_number(rest)); break;
    case 'C': move_by(s, read_number(rest), 0); break;
    case 'D': move_by(s, -read_number(rest), 0); break;
    case 'J':
        if (read_number(rest) == 2) platform::screen_clear_window(s);
        break;
    case 'm':
        do apply_rendition(s, read_number(rest));
        while (take_semicolon(rest));
        break;
    default: break;
    }
}

void put_normal(Screen& s, AnsiLocalState& st, std::uint8_t c) {
    switch (c) {
    case ESC: st.pending.assign(1, static_cast<char>(ESC)); return;
    case 0: return;
    case 8:
    case 127:
        if (platform::screen_where_x(s) > 1) {
            platform::screen_write_char(s, '\b');
            platform::screen_write_char(s, ' ');
            platform::screen_write_char(s, '\b');
        }
        return;
    case 9:
        do platform::screen_write_char(s, ' ');
        while (platform::screen_where_x(s) % 8 != 1);
        return;
    case 12: platform::screen_clear_window(s); return;
    default: platform::screen_write_char(s, c); return;
    }
}

void put_after_esc(Screen& s, AnsiLocalState& st, std::uint8_t c) {
    if (c == '[') {
        st.pending.push_back('[');
    } else if (c == ESC) {
        platform::screen_write_char(s, ESC);
    } else {
        platform::screen_write_char(s, ESC);
        platform::screen_write_char(s, c);
        st.pending.clear();
    }
}

// The byte after ESC [ that is no digit: it acts at once, or is swallowed.
void act_after_bracket(Screen& s, AnsiLocalState& st, std::uint8_t c) {
    switch (c) {
    case 's':
        st.saved_column = platform::screen_where_x(s);
        st.saved_row = platform::screen_where_y(s);
        break;
    case 'u': move_to(s, st.saved_column, st.saved_row); break;
    case 'K': platform::screen_clear_eol(s); break;
    case 'H':
    case 'F': move_to(s, 1, 1); break;
    case 'A': move_by(s, 0, -1); break;
    case 'B': move_by(s, 0, 1); break;
    case 'C': move_by(s, 1, 0); break;
    case 'D': move_by(s, -1, 0); break;
    default: break;
    }
}

void put_after_bracket(Screen& s, AnsiLocalState& st, std::uint8_t c) {
    if (is_digit(c)) {
        st.pending.push_back(static_cast<char>(c));
        return;
    }
    st.pending.clear();
    act_after_bracket(s, st, c);
}

void put_parameter(Screen& s, AnsiLocalState& st, std::uint8_t c) {
    if (is_digit(c) || c == ';') {
        if (st.pending.size() < max_pending) st.pending.push_back(static_cast<char>(c));
        return;
    }
    st.pending.push_back(static_cast<char>(c));
    act_on_parameters(s, std::string_view(st.pending).substr(2));
    st.pending.clear();
}

bool parameter_char(char c) { return is_digit(static_cast<std::uint8_t>(c)) || c == ';'; }

// A whole ESC [ sequence at the front of `bytes`, taken as the byte-by-byte
// path would take it: how many bytes it was, or 0 when it is not whole in
// `bytes` (or keeps more parameters than a pending sequence holds).
std::size_t take_whole_sequence(Screen& s, AnsiLocalState& st, std::string_view bytes) {
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    const auto first = static_cast<std::uint8_t>(bytes[2]);
    if (!is_digit(first)) {
        act_after_bracket(s, st, first);
        return 3;
    }
    std::size_t end = 3;
    while (end < bytes.size() && parameter_char(bytes[end])) ++end;
    if (end == bytes.size() || end > max_pending) return 0;
    act_on_parameters(s, bytes.substr(2, end - 1));
    return end + 1;
}
}  // namespace

void ansi_local_put(Screen& screen, AnsiLocalState& state, std::uint8_t c) {
    switch (state.pending.size()) {
    case 0: put_normal(screen, state, c); break;
    case 1: put_after_esc(screen, state, c); break;
    case 2: put_after_bracket(screen, state, c); break;
    default: put_parameter(screen, state, c); break;
    }
}

AnsiLocalState& ansi_local_state() { return runtime_records().ansi_local; }

void ansi_local_put(std::uint8_t c) { ansi_local_put(platform::console().screen, ansi_local_state(), c); }

namespace {
// Shown as they are, outside a sequence: all but the control bytes and DEL.
bool plain_glyph(char c) { return static_cast<std::uint8_t>(c) >= 0x20 && c != 127; }
}  // namespace

std::size_t ansi_glyph_run(std::string_view bytes) {
    // Eight at a time while none of the eight can be a control or DEL: the
    // word tests may flag a word that holds none (it is then looked at byte
    // by byte), never miss one.
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::size_t n = 0;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + n, 8);
        const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
        const std::uint64_t del = w ^ (ones * 0x7F);
        if ((below_space | ((del - ones) & ~del & highs)) != 0) break;
    }
    while (n < bytes.size() && plain_glyph(bytes[n])) ++n;
    return n;
}

std::size_t ansi_local_take(Screen& screen, AnsiLocalState& state, std::string_view bytes) {
    if (!state.pending.empty()) {
        ansi_local_put(screen, state, static_cast<std::uint8_t>(bytes.front()));
        return 1;
    }
    const std::size_t run = ansi_glyph_run(bytes);
    if (run > 0) {
        platform::screen_write_glyphs(screen, bytes.substr(0, run));
        return run;
    }
    if (bytes.front() == static_cast<char>(ESC))
        if (const std::size_t n = take_whole_sequence(screen, state, bytes)) return n;
    ansi_local_put(screen, state, static_cast<std::uint8_t>(bytes.front()));
    return 1;
}

void ansi_local_write(Screen& screen, AnsiLocalState& state, std::string_view bytes) {
    while (!bytes.empty()) bytes.remove_prefix(ansi_local_take(screen, state, bytes));
}

void ansi_local_write(std::string_view bytes) {
    ansi_local_write(platform::console().screen, ansi_local_state(), bytes);
}

}  // namespace runtime
