// How a chat line from another node is drawn: the name row (sender and
// origin), then the text row. With the sender-colour option the name row
// takes the sender's own colour; with the mentions option a line that
// names this caller rings the bell and its text stands out. The rules are
// pure; show_message (message_files.hpp) draws with them.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// The sender of the door's own notices, drawn in its usual colours.
inline constexpr std::string_view automated_sender = "Automated System";

// Whether `text` holds `alias` as whole words, in any case: not inside a
// longer word on either side.
bool names_alias(std::string_view text, std::string_view alias);

// The sender's colour, the same on every node: from a small palette that
// reads on black, picked by a hash of the alias (in any case).
std::int16_t sender_colour(std::string_view sender);

// The text colour of a line that names the caller.
std::int16_t mention_colour();

}  // namespace app
