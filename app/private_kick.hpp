// Private messages and kicks: both ask for a node, check that somebody is
// on it through its presence file, show who it is and ask for a Yes.
#pragma once

#include <span>
#include <string_view>

#include "app/presence.hpp"
#include "app/screen_runs.hpp"

namespace app {

// A dialog that showed its recipient screen gives back its closing lines,
// for chat mode to show under its own screen again; one that stayed among
// the chat lines gives none.
using DialogEnd = std::span<const Run>;
DialogEnd ask_private_recipient();
DialogEnd ask_kick_target();
// Called with the node as typed and the recipient's presence record.
DialogEnd send_private_message(std::string_view node_text, const PresenceRecord& recipient);
DialogEnd kick_user(std::string_view node_text, const PresenceRecord& recipient);

// Node text as the prompts accept it: one or more decimal digits. It names
// the node's files as typed, so "07" names no node.
bool is_node_text(std::string_view text);

}  // namespace app
