// A public chat line from this caller: to every other node that is on-line
// (message_files), to the notices of nodes found gone (conferences), and
// into the chat's history.
#pragma once

#include <string_view>

namespace app {

void post_to_all_nodes(std::string_view text);

}  // namespace app
