// Sysop chat (F10): the sysop and the caller type to each other until the
// sysop presses ESC, and then both screens are as they were. A caller with
// ANSI (or whose terminal answers the probe) gets the split screen: the
// sysop's half on rows 1-10 in white, a divider on row 11, the caller's half
// on rows 12-21 in light cyan. Any other caller gets line-mode chat.
//
// The wrap rules are pure plans over a row's text; the operations with the
// chat's own names carry them out through door output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Runs sysop chat; sysop_chat_active is true throughout.
void sysop_chat();

// What a byte from the caller puts in the chat, or -1 for nothing. CR and
// BS (DEL, the Backspace key of many terminals, as BS) act; NUL, LF and a
// form feed are passed over; any other control byte shows as ".", as chat
// mode shows other callers' text, so that none acts on either screen.
std::int16_t chat_caller_char(std::uint8_t c);

// A word wrap in a half at column 80: `erase_count` times BS blank BS takes
// the unfinished word and its blank off the row, or, when the row has no
// blank, `line_end` asks for a line end; `carry` starts the next row.
struct WordWrap {
    int erase_count = 0;
    bool line_end = false;
    std::string carry;
    bool operator==(const WordWrap&) const = default;
};
// `text` is columns 1-79 of the row, `c` the character just typed.
WordWrap chat_word_wrap_plan(std::string_view text, std::uint8_t c);
// Carries the plan out and returns the carry.
std::string chat_wrap_word(std::string_view text, std::uint8_t c);

// A line-mode wrap at column 80: when columns 2-79 hold a blank, the last
// such column b: `erase_count` (79 - b) times BS blank BS, a blank and a line
// end, then `moved` (columns b + 1 to 79) on the new line before the
// character. Without one (`wrap` false) the character is simply written.
struct LineWrap {
    bool wrap = false;
    int erase_count = 0;
    std::string moved;
    bool operator==(const LineWrap&) const = default;
};
// `row` is columns 1-79 of the cursor's row.
LineWrap chat_line_wrap_plan(std::string_view row);
// Writes `c` in line mode, wrapping when the console's cursor is in column 80.
void chat_wrap_line(std::uint8_t c);

// A new line from the last row of a half: the half is cleared and its last
// four rows come back on its first four, in `colour` (white: the sysop's
// half; anything else: the caller's).
void chat_scroll_window(std::int16_t colour);

}  // namespace runtime
