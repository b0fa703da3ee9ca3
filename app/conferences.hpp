// The conference area: its name lives in the session; a node is a member
// while a file "Confon.<n>" exists in the node directory (the door only
// tests for it). Announcements go to the other members on-line as ordinary
// messages from "Automated System".
#pragma once

#include <string>
#include <string_view>

namespace app {

std::string conference_file_name(int node);
// Delivers `text` from "Automated System" to every other member node that
// is on-line.
void announce_to_conference(std::string_view text);

}  // namespace app
