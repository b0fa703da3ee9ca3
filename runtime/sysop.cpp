/*
 * Copies the console's screen aside and draws it again for the caller, and sets the hooks through
 * which the sysop's keys reach their functions. Saving reads cells straight from the console's
 * screen memory; giving back goes through door output, with the colours and cursor put back around
 * it. saved_screen_take has to run before anything draws over the screen, and
 * saved_screen_give_back then works from the same SavedScreen.
 */
#include "runtime/sysop.hpp"

#include "platform/console.hpp"
#include "runtime/door.hpp"
#include "runtime/door_input.hpp"
#include "runtime/drop_to_dos.hpp"
#include "runtime/sysop_broadcast.hpp"
#include "runtime/sysop_chat.hpp"

namespace runtime {

namespace {
constexpr int redraw_rows = 23;
// Row 23 stops short of column 80, so that its last character neither wraps nor scrolls the
// screen.
constexpr int last_row_columns = 78;

bool valid_rectangle(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= platform::screen_cols && bottom <= platform::screen_rows &&
           left <= right && top <= bottom;
}

// Calls `copy(screen cell, buffer cell)` for each cell of the rectangle
// that the buffer has room for.
template <typename Buffer, typename Copy>
void for_each_cell(int left, int top, int right, int bottom, Buffer buffer, Copy copy) {
    if (!valid_rectangle(left, top, right, bottom)) return;
    platform::Screen& s = platform::console().screen;
    std::size_t at = 0;
    // The buffer fills row by row; a short one ends the copying early, and the surplus of a long
    // one stays untouched.
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right && at < buffer.size(); ++col) copy(s.at(col, row), buffer[at++]);
}
}  // namespace

void sysop_functions_install() {
    sysop_chat_hook = sysop_chat;
    drop_to_dos_hook = drop_to_dos;
    broadcast_hook = sysop_broadcast;
}

void screen_save(int left, int top, int right, int bottom, std::span<platform::Cell> buffer) {
    for_each_cell(left, top, right, bottom, buffer,
                  [](const platform::Cell& on_screen, platform::Cell& kept) { kept = on_screen; });
}

void screen_restore(int left, int top, int right, int bottom, std::span<const platform::Cell> buffer) {
    for_each_cell(left, top, right, bottom, buffer,
                  [](platform::Cell& on_screen, const platform::Cell& kept) { on_screen = kept; });
}

std::string redraw_bytes(const platform::ScreenMemory& cells, bool ansi) {
    std::string out;
    out.reserve(redraw_rows * platform::screen_cols * 2);
    // Nothing is known to be in force: the first cell always names its colours.
    int last = -1;
    // No line ends are sent: a full row of 80 reaches the next by wrapping, so the cursor must
    // start at the top left. That makes 22 * 80 + 78 = 1838 characters besides the colour
    // sequences.
    for (int row = 1; row <= redraw_rows; ++row) {
        const int columns = row == redraw_rows ? last_row_columns : platform::screen_cols;
        for (int col = 1; col <= columns; ++col) {
            const platform::Cell c = cells[platform::cell_index(col, row)];
            if (ansi && c.attr != last) {
                last = c.attr;
                out += ansi_color_sequence(c.attr);
            }
            out += static_cast<char>(c.ch);
        }
    }
    return out;
}

void redraw_saved_screen(const platform::ScreenMemory& cells) {
    door_write(redraw_bytes(cells, caller_info.ansi_enabled));
}

void saved_screen_take(SavedScreen& saved) {
    const platform::Screen& s = platform::console().screen;
    saved.column = static_cast<std::int16_t>(platform::screen_where_x(s));
    saved.row = static_cast<std::int16_t>(platform::screen_where_y(s));
    saved.fg = door_get_fg();
    saved.bg = door_get_bg();
    screen_save(1, 1, platform::screen_cols, platform::screen_rows, saved.cells);
}

void saved_screen_give_back(const SavedScreen& saved) {
    door_set_color(saved.fg, saved.bg);
    door_clear_screen();
    redraw_saved_screen(saved.cells);
    // The redraw's own sequences leave the last cell's colour in force, so the saved one is set
    // again.
    door_set_color(saved.fg, saved.bg);
    door_write(" \b");
    door_goto_xy(saved.column, saved.row);
}

}  // namespace runtime
