/*
 * Keeps the text screen in memory: writing, clearing and scrolling change only the Screen passed
 * in, and render_frame later turns the difference into terminal bytes. Characters go in at the
 * cursor with the current attribute; a full row or an LF goes through line_feed, which scrolls the
 * window once the cursor is on its bottom row. Scrolling also updates `scrolled`, which lets the
 * renderer move whole rows instead of resending them, so the note must match what happened to the
 * cells.
 */
#include "platform/screen.hpp"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// Positions off the screen land on the nearest edge cell: column 81, row 0 becomes column 80, row
// 1, index 79.
std::size_t clamped_index(int col, int row) {
    return cell_index(std::clamp(col, 1, screen_cols), std::clamp(row, 1, screen_rows));
}

// `n` blank cells from `first`: one, then copies that double what is done
// (cell by cell the stores do not get wider than a cell).
void blank_cells(Cell* first, std::size_t n, Cell blank) {
    if (n == 0) return;
    first[0] = blank;
    // For 80 cells `done` goes 1, 2, 4 and so on to 64, then the last copy takes the remaining 16.
    // Since k never exceeds `done`, source and target do not overlap, as memcpy requires.
    for (std::size_t done = 1; done < n;) {
        const std::size_t k = std::min(done, n - done);
        std::memcpy(first + done, first, k * sizeof(Cell));
        done += k;
    }
}

void blank_span(Screen& s, int row, int from_col, int to_col) {
    const Cell blank{' ', s.attr};
    if (from_col >= 1 && to_col <= screen_cols && row >= 1 && row <= screen_rows) {
        if (from_col <= to_col)
            blank_cells(&s.at(from_col, row), static_cast<std::size_t>(to_col - from_col + 1), blank);
        return;
    }
    for (int c = from_col; c <= to_col; ++c) s.at(c, row) = blank;  // outside the screen: clamped, cell by cell
}

// The glyphs go to cells that they cannot overlap, in `attr`.
void put_glyphs(Cell* __restrict row, const char* __restrict glyphs, std::size_t n, std::uint8_t attr) {
    for (std::size_t i = 0; i < n; ++i) row[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attr};
}

// The column stays; only CR or a wrap returns it to the left edge.
void line_feed(Screen& s) {
    if (s.cursor_y < s.window.bottom)
        ++s.cursor_y;
    else
        screen_scroll_up(s);
}
}  // namespace

Cell& Screen::at(int col, int row) { return memory[clamped_index(col, row)]; }
const Cell& Screen::at(int col, int row) const { return memory[clamped_index(col, row)]; }

void screen_set_window(Screen& s, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_cols || bottom > screen_rows || left > right || top > bottom) return;
    s.window = Window{left, top, right, bottom};
    s.cursor_x = left;
    s.cursor_y = top;
}

void screen_clear_window(Screen& s) {
    const Window& w = s.window;
    if (w.left == 1 && w.right == screen_cols) {
        // Whole rows lie one after the other.
        blank_cells(&s.at(1, w.top), static_cast<std::size_t>((w.bottom - w.top + 1) * screen_cols), Cell{' ', s.attr});
    } else {
        for (int r = w.top; r <= w.bottom; ++r) blank_span(s, r, w.left, w.right);
    }
    s.cursor_x = s.window.left;
    s.cursor_y = s.window.top;
}

void screen_clear_eol(Screen& s) { blank_span(s, s.cursor_y, s.cursor_x, s.window.right); }

void screen_move_cursor(Screen& s, int col, int row) {
    const int x = s.window.left + col - 1;
    const int y = s.window.top + row - 1;
    // Checked before either coordinate is stored, so a refused move leaves the cursor where it
    // was.
    if (col < 1 || row < 1 || x > s.window.right || y > s.window.bottom) return;
    s.cursor_x = x;
    s.cursor_y = y;
}

void screen_scroll_up(Screen& s) {
    const Window& w = s.window;
    const auto width = static_cast<std::size_t>(w.right - w.left + 1);
    // Top row first: each row is copied up before the next step overwrites it.
    for (int r = w.top; r < w.bottom; ++r) std::copy_n(&s.at(w.left, r + 1), width, &s.at(w.left, r));
    blank_span(s, w.bottom, w.left, w.right);
    ScrollNote& n = s.scrolled;
    const bool whole_width = w.left == 1 && w.right == screen_cols;
    // Two scrolls of a full-width window over rows 1 to 24 give {1, 24, 2}. A narrower window or
    // other rows make it -1, which matches neither branch again, so it stays until the note is
    // cleared; scroll_rows then declines and changed cells are sent singly.
    if (n.lines == 0 && whole_width)
        n = ScrollNote{w.top, w.bottom, 1};
    else if (n.lines > 0 && whole_width && n.top == w.top && n.bottom == w.bottom)
        ++n.lines;
    else
        n.lines = -1;
}

void screen_write_char(Screen& s, std::uint8_t c) {
    switch (c) {
    case '\r': s.cursor_x = s.window.left; return;
    case '\n': line_feed(s); return;
    case '\b':
        // Moves without erasing, and stops at the window's left edge rather than going up a row.
        if (s.cursor_x > s.window.left) --s.cursor_x;
        return;
    case '\a': ++s.pending_bells; return;
    default: break;
    }
    s.at(s.cursor_x, s.cursor_y) = Cell{c, s.attr};
    // Writing in the last column wraps at once, as a PC console does.
    if (s.cursor_x < s.window.right) {
        ++s.cursor_x;
    } else {
        s.cursor_x = s.window.left;
        line_feed(s);
    }
}

void screen_write_glyphs(Screen& s, std::string_view glyphs) {
    while (!glyphs.empty()) {
        if (s.cursor_x < s.window.left || s.cursor_x > s.window.right || s.cursor_y < 1 || s.cursor_y > screen_rows) {
            screen_write_char(s, static_cast<std::uint8_t>(glyphs.front()));  // a cursor outside: as it would go
            glyphs.remove_prefix(1);
            continue;
        }
        const auto fit = static_cast<std::size_t>(s.window.right - s.cursor_x + 1);
        const std::size_t n = std::min(glyphs.size(), fit);
        put_glyphs(&s.memory[cell_index(s.cursor_x, s.cursor_y)], glyphs.data(), n, s.attr);  // inside: tested above
        glyphs.remove_prefix(n);
        // With the cursor at column 78 and the right edge at 80, five glyphs go as three, a wrap,
        // then two. A run that exactly fills the row wraps too, as screen_write_char does.
        if (n < fit) {
            s.cursor_x += static_cast<int>(n);
        } else {
            s.cursor_x = s.window.left;
            line_feed(s);
        }
    }
}

}  // namespace platform
