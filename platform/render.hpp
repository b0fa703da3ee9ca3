// Rendering of the in-memory screen to the sysop's terminal: a pure function
// from what the terminal shows now (RenderState) and the screen to the bytes
// that bring the terminal up to date. Only changed cells are sent.
#pragma once

#include <string>

#include "platform/screen.hpp"

namespace platform {

struct TermSize {
    int rows = screen_rows;
    int cols = screen_cols;
};

// What the sysop's terminal is known to show.
struct RenderState {
    ScreenMemory shown{};
    bool shown_valid = false;   // false: the terminal's contents are unknown
    TermSize shown_size{0, 0};  // the size `shown` was drawn for; another redraws all
    int sgr_attr = -1;          // attribute in force on the terminal, -1 unknown
    bool cursor_visible = true;
    bool cursor_known = false;  // whether cursor_visible is known
    int cursor_row = 0;         // where the terminal cursor is, 1-based; 0 unknown
    int cursor_col = 0;
};

// The SGR sequence for a PC attribute: ESC "[0;" fg ";" bg [";5"] "m", with
// 30-37 / 90-97 for the foreground and 40-47 for the background.
std::string attr_to_sgr(std::uint8_t attr);

// Bytes to send when the door takes the terminal over: colours reset, the
// screen cleared and the cursor homed. Marks the state unknown so that the
// next frame draws every cell.
std::string render_begin(RenderState& state);

// Bytes that make the terminal show `screen`, clipped to `size` (the 80 x 25
// screen sits in the top left corner). Updates `state`. A frame that changes
// nothing returns an empty string; a new `size` redraws every cell. Where
// `screen.scrolled` notes a scroll of whole rows, the terminal's rows are
// scrolled too (the caller clears the note once the frame is sent).
std::string render_frame(RenderState& state, const Screen& screen, TermSize size);

// Bytes that hand the terminal back: colours reset, cursor visible, cursor
// on the line below the last row that shows anything (blanks on black
// count as empty), so the
// shell prompt follows what the door showed last. Meant to follow a final
// render_frame, so it looks at the screen only.
std::string render_end(const Screen& screen, TermSize size);

}  // namespace platform
