// The local text screen: 80 x 25 cells in video-memory layout (character,
// then attribute), with a window, a cursor, a current attribute and a cursor
// shape. Pure model: nothing here touches a terminal.
//
// Invariants: the window lies inside the screen; the cursor lies inside the
// window. Positions are 1-based: the cursor moves and reports relative to
// the window; cells (at, cell_index) and windows are addressed in screen
// positions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

inline constexpr int screen_cols = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::uint16_t cursor_shape_hidden = 0x2000;
inline constexpr std::uint16_t cursor_shape_normal = 0x0607;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2);

inline constexpr Cell blank_cell{};

// Row after row, two bytes a cell: the 4000 bytes that screen save and
// restore copy.
using ScreenMemory = std::array<Cell, screen_cols * screen_rows>;
static_assert(sizeof(ScreenMemory) == 4000);

// Where the cell at screen column `col` and row `row` (1-based, inside the
// screen) lies in ScreenMemory. Column first, as in Screen::at.
inline constexpr std::size_t cell_index(int col, int row) {
    return static_cast<std::size_t>((row - 1) * screen_cols + (col - 1));
}

// Screen coordinates, 1-based and inclusive.
struct Window {
    int left = 1;
    int top = 1;
    int right = screen_cols;
    int bottom = screen_rows;
    bool operator==(const Window&) const = default;
};

// How the window scrolled since the renderer last drew: rows `top` to
// `bottom` of the whole screen's width, up by `lines`; -1 lines when it
// scrolled in more than one way (or not across the whole width).
struct ScrollNote {
    int top = 0;
    int bottom = 0;
    int lines = 0;
    bool operator==(const ScrollNote&) const = default;
};

struct Screen {
    ScreenMemory memory{};
    Window window{};
    int cursor_x = 1;  // absolute screen column
    int cursor_y = 1;  // absolute screen row
    std::uint8_t attr = 0x07;
    std::uint16_t cursor_shape = cursor_shape_normal;
    unsigned pending_bells = 0;  // BELs written and not yet sounded
    ScrollNote scrolled{};       // taken back by the console once drawn

    Cell& at(int col, int row);              // absolute, 1-based; clamped
    const Cell& at(int col, int row) const;  // absolute, 1-based; clamped
};

// Sets the window (screen coordinates); the cursor goes to its top left.
// A rectangle outside the screen or empty is ignored.
void screen_set_window(Screen& s, int left, int top, int right, int bottom);
void screen_clear_window(Screen& s);
void screen_clear_eol(Screen& s);
// Window-relative; a position outside the window is ignored.
void screen_move_cursor(Screen& s, int col, int row);
inline int screen_where_x(const Screen& s) { return s.cursor_x - s.window.left + 1; }
inline int screen_where_y(const Screen& s) { return s.cursor_y - s.window.top + 1; }
// CR, LF, BS and BEL act; every other byte is shown at the cursor.
void screen_write_char(Screen& s, std::uint8_t c);
// screen_write_char for each byte of `glyphs`, none of them CR, LF, BS or
// BEL: in runs along each row.
void screen_write_glyphs(Screen& s, std::string_view glyphs);
void screen_scroll_up(Screen& s);

}  // namespace platform
