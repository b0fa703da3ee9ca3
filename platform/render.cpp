#include "platform/render.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/pc_colour.hpp"

namespace platform {

namespace {

struct Clip {
    int rows;
    int cols;
};

Clip clip_of(TermSize size) { return {std::clamp(size.rows, 0, screen_rows), std::clamp(size.cols, 0, screen_cols)}; }

bool in_clip(Clip clip, int col, int row) { return row >= 1 && row <= clip.rows && col >= 1 && col <= clip.cols; }

void append_int(std::string& out, int v) {
    char buf[12];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

int digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

// Bytes of ESC [ row ; col H.
int cup_length(int col, int row) { return 4 + digits(row) + digits(col); }

void append_cup(std::string& out, int col, int row) {
    out += "\x1b[";
    append_int(out, row);
    out += ';';
    append_int(out, col);
    out += 'H';
}

int utf8_length(char32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

// One frame's output with the terminal state it leaves behind.
struct Painter {
    std::string& out;
    RenderState& st;
    const Screen& screen;
    int term_cols;

    void glyph(Cell c, int col, int row) {
        if (c.attr != st.sgr_attr) {
            out += attr_to_sgr(c.attr);
            st.sgr_attr = c.attr;
        }
        append_utf8(out, cp437_to_unicode(c.ch));
        st.shown[cell_index(col, row)] = c;
        // In the terminal's last column the cursor waits for a deferred wrap
        // whose handling differs between terminals: treat it as lost.
        if (col >= term_cols) {
            st.cursor_row = 0;
            st.cursor_col = 0;
        } else {
            st.cursor_col = col + 1;
        }
    }

    // Re-sending the unchanged cells up to `col` on the cursor's row, if
    // they need no colour change and cost fewer bytes than a positioning.
    bool resend_gap(int col, int row) {
        if (st.cursor_row != row || st.cursor_col >= col) return false;
        int cost = 0;
        const int budget = cup_length(col, row);
        for (int c = st.cursor_col; c < col; ++c) {
            const Cell cell = screen.at(c, row);
            cost += utf8_length(cp437_to_unicode(cell.ch));
            if (cell.attr != st.sgr_attr || cost >= budget) return false;
        }
        const int from = st.cursor_col;
        for (int c = from; c < col; ++c) glyph(screen.at(c, row), c, row);
        return true;
    }

    void move_to(int col, int row) {
        if (st.cursor_row == row && st.cursor_col == col) return;
        if (resend_gap(col, row)) return;
        append_cup(out, col, row);
        st.cursor_row = row;
        st.cursor_col = col;
    }
};

// Scrolls the terminal's rows as the window scrolled, where the terminal
// shows the window's whole width, instead of sending every cell that moved
// up: a chat line at the bottom of a full window costs a row, not a screen.
// The rows it brings in are unknown (terminals fill them differently) and
// are drawn in full; false when it did not scroll.
bool scroll_rows(Painter& p, Clip clip, int& fresh_from, int& fresh_to) {
    const ScrollNote n = p.screen.scrolled;
    const int height = n.bottom - n.top + 1;
    if (n.lines <= 0 || n.lines >= height || clip.cols < screen_cols || n.bottom > clip.rows || n.top < 1) return false;
    // The margins home the cursor, as their reset does.
    p.out += "\x1b[";
    append_int(p.out, n.top);
    p.out += ';';
    append_int(p.out, n.bottom);
    p.out += 'r';
    append_cup(p.out, 1, n.bottom);
    p.out.append(static_cast<std::size_t>(n.lines), '\n');
    p.out += "\x1b[r";
    p.st.cursor_row = 1;
    p.st.cursor_col = 1;
    auto& shown = p.st.shown;
    std::copy(shown.begin() + static_cast<std::ptrdiff_t>(cell_index(1, n.top + n.lines)),
              shown.begin() + static_cast<std::ptrdiff_t>(cell_index(1, n.bottom + 1)),
              shown.begin() + static_cast<std::ptrdiff_t>(cell_index(1, n.top)));
    fresh_from = n.bottom - n.lines + 1;
    fresh_to = n.bottom;
    return true;
}

void draw_cells(Painter& p, Clip clip, bool all, int fresh_from = 0, int fresh_to = -1) {
    const auto width = static_cast<std::size_t>(clip.cols);
    for (int row = 1; row <= clip.rows; ++row) {
        const bool fresh = all || (row >= fresh_from && row <= fresh_to);
        const Cell* now = &p.screen.memory[cell_index(1, row)];
        const Cell* shown = &p.st.shown[cell_index(1, row)];
        // Most rows of a frame are as shown: one compare each, not a look
        // at every cell.
        if (!fresh && std::memcmp(now, shown, width * sizeof(Cell)) == 0) continue;
        for (int col = 1; col <= clip.cols; ++col) {
            const Cell cell = now[col - 1];
            if (!fresh && cell == shown[col - 1]) continue;
            p.move_to(col, row);
            p.glyph(cell, col, row);
        }
    }
}

void show_cursor(Painter& p, Clip clip) {
    // Bit 5 of the start line is how the PC hides its cursor.
    const bool visible = (p.screen.cursor_shape & cursor_shape_hidden) == 0 &&
                         in_clip(clip, p.screen.cursor_x, p.screen.cursor_y);
    if (!p.st.cursor_known || p.st.cursor_visible != visible) {
        p.out += visible ? "\x1b[?25h" : "\x1b[?25l";
        p.st.cursor_visible = visible;
        p.st.cursor_known = true;
    }
    if (visible && (p.st.cursor_row != p.screen.cursor_y || p.st.cursor_col != p.screen.cursor_x)) {
        append_cup(p.out, p.screen.cursor_x, p.screen.cursor_y);
        p.st.cursor_row = p.screen.cursor_y;
        p.st.cursor_col = p.screen.cursor_x;
    }
}

}  // namespace

std::string attr_to_sgr(std::uint8_t attr) {
    std::string s = "\x1b[0;";
    s += (attr & 0x08) ? '9' : '3';
    s += static_cast<char>('0' + swap_pc_ansi_colour(attr));
    s += ";4";
    s += static_cast<char>('0' + swap_pc_ansi_colour(attr >> 4));
    if (attr & 0x80) s += ";5";
    s += 'm';
    return s;
}

std::string render_begin(RenderState& state) {
    state.shown_valid = false;
    state.sgr_attr = -1;
    state.cursor_known = false;
    // ESC [ H homes the cursor and ESC [ 2 J leaves it there.
    state.cursor_row = 1;
    state.cursor_col = 1;
    return "\x1b[0m\x1b[H\x1b[2J";
}

std::string render_frame(RenderState& state, const Screen& screen, TermSize size) {
    const Clip clip = clip_of(size);
    const bool all = !state.shown_valid || state.shown_size.rows != size.rows || state.shown_size.cols != size.cols;
    std::string out;
    if (all) out.reserve(static_cast<std::size_t>(clip.rows * clip.cols) * 4 + 64);
    Painter p{out, state, screen, size.cols};
    int fresh_from = 0, fresh_to = -1;
    if (!all) scroll_rows(p, clip, fresh_from, fresh_to);
    draw_cells(p, clip, all, fresh_from, fresh_to);
    show_cursor(p, clip);
    state.shown_valid = true;
    state.shown_size = size;
    return out;
}

namespace {
// A blank on a black background shows nothing, whatever its foreground.
bool looks_empty(const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) && (c.attr & 0x70) == 0; }
}  // namespace

std::string render_end(const Screen& screen, TermSize size) {
    const Clip clip = clip_of(size);
    int last = 0;
    for (int row = 1; row <= clip.rows; ++row)
        for (int col = 1; col <= clip.cols; ++col)
            if (!looks_empty(screen.at(col, row))) last = row;
    std::string out = "\x1b[0m\x1b[?25h";
    const int bottom = std::max(size.rows, 1);
    if (last + 1 > bottom) {
        append_cup(out, 1, bottom);
        out += "\r\n";  // scrolls, so the prompt lands below the last line
    } else {
        append_cup(out, 1, last + 1);
    }
    return out;
}

}  // namespace platform
