// Private messages and kicks: both ask for a node, check that somebody is
// on it through its presence file, show who it is and ask for a Yes.
#pragma once

#include <string_view>

#include "app/presence.hpp"

namespace app {

void ask_private_recipient();
void ask_kick_target();
// Called with the node as typed and the recipient's presence record.
void send_private_message(std::string_view node_text, const PresenceRecord& recipient);
void kick_user(std::string_view node_text, const PresenceRecord& recipient);

// Node text as the prompts accept it: one or more decimal digits. It names
// the node's files as typed, so "07" names no node.
bool is_node_text(std::string_view text);

}  // namespace app
