// Where the chat line being typed stands on the screen, worked out from
// what was written: the prompt's first row (the caller's name and place),
// then the "\xC0> " row with the text, both wrapping at once in column 80
// as the console and an ANSI caller's terminal do (the door tells an
// xterm-type terminal where a wrap took the cursor). Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

inline constexpr int chat_line_columns = 80;
// What the text row holds before the text: "\xC0> ".
inline constexpr std::size_t chat_line_lead = 3;

struct ChatLineShape {
    int start_column = 1;    // where the prompt began
    std::size_t header = 0;  // the first row's characters, before its line end
    std::size_t text = 0;    // characters typed so far
};

// How many rows above the cursor the prompt begins.
int chat_line_rows_above(const ChatLineShape& s);
// With ANSI: every row of the line erased, from the cursor's up to the
// prompt's first, the cursor left in column 1 of that first row.
std::string chat_line_erase(const ChatLineShape& s);

// The text as the screen shows it: control bytes as dots.
std::string chat_line_shown(std::string_view text);

}  // namespace app
