// The screen as a sysop function (chat, the shell) found it: copies of the
// console's cells and the redraw both sides get when it gives them back.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/screen.hpp"

namespace runtime {

// Copy a rectangle (screen coordinates, 1-based, inclusive) of the console's
// screen into `buffer` and back, row after row, two bytes a cell. A
// rectangle outside the screen copies nothing; a short buffer copies what
// fits.
void screen_save(int left, int top, int right, int bottom, std::span<platform::Cell> buffer);
void screen_restore(int left, int top, int right, int bottom, std::span<const platform::Cell> buffer);

// The bytes that draw rows 1-23 of `cells` on a cleared screen whose cursor
// is at the top left: every character, row 23 stopping after column 78 so
// that nothing can scroll the screen, and with `ansi` a colour sequence
// before the first cell and wherever the attribute changes.
std::string redraw_bytes(const platform::ScreenMemory& cells, bool ansi);
// Sends redraw_bytes of `cells` to both sides (colours when the caller has ANSI).
void redraw_saved_screen(const platform::ScreenMemory& cells);

// The whole screen, the console's cursor (window-relative) and the colours
// as a sysop function found them.
struct SavedScreen {
    platform::ScreenMemory cells{};
    std::int16_t column = 1;
    std::int16_t row = 1;
    std::int16_t fg = 7;
    std::int16_t bg = 0;
};
void saved_screen_take(SavedScreen& saved);
// Gives both sides rows 1-23 back: saved colours, a cleared screen with the
// status line, the redraw, and the cursor where it was (positions and
// colours need ANSI).
void saved_screen_give_back(const SavedScreen& saved);

}  // namespace runtime
