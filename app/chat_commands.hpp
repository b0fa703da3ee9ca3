// The chat menu's entries that options add: an action line, a reply to the
// last private message, ignoring a caller; the flood limit on public lines
// and what the message view makes of an arriving line.
#pragma once

#include <string_view>

#include "app/message_files.hpp"
#include "app/private_kick.hpp"

namespace app {

// The menu's further line, empty when no option adds an entry.
void write_option_entries();
// The help's rows for those entries.
void write_option_help();
// The key's entry, when an option gives it one: true when it was handled.
// `back` takes the private dialog's last words.
bool option_entry(std::uint8_t key, DialogEnd& back);

// Posts a public line of the caller's unless it is more than the flood
// limit allows, which the caller is told; false when not sent.
bool post_public_line(std::string_view text);

// An arriving message as this caller sees it: hidden when its sender is
// ignored, an action line in its own colour, the private sender noted for
// the reply.
void present_message(const ChatMessage& m);

// The mark beside the node's files that its caller may kick, which the
// ignore entry of other nodes honours; made with the presence file.
void mark_moderator();

}  // namespace app
