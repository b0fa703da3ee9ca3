// The chat line the caller types: its prompt, and the live editor that,
// where lines from other nodes appear while the caller types, owns the
// whole line and takes it off the screen and puts it back around them.
//
// The live line is open from its first key to Enter. While it is open and
// on the screen, the first arriving line of a wake-up takes it off (with
// ANSI its rows are erased and the arriving lines take their place; without,
// a line end ends it where it stands) and the end of the wake-up puts it
// back below them: one redraw for a burst.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// The two-row prompt of a chat line, the shown text after it in white.
// `settled`: a first row that ends in column 80 leaves an xterm-type
// terminal where it leaves the console, also at the foot of the screen.
void write_chat_prompt(std::string_view shown_text, bool settled = false);

// A new live line, nothing typed (at chat mode's start).
void live_line_reset();
bool live_line_open();
// One key for the live line: the first opens it, Backspace (BS or DEL)
// erases, Enter sends what is typed (nothing when the line is empty) and
// closes it. Once it holds a chat line's 255 characters, further keys ring
// the bell instead of being echoed (once for keys that come together).
void live_line_key(std::uint8_t key);
// Before an arriving line is drawn.
void live_line_take_off();
// After a wake-up's arriving lines.
void live_line_put_back();

}  // namespace app
