// The conference area: its name lives in the session; a node is a member
// while a file "Confon.<n>" exists in the node directory (the door only
// tests for it). Announcements go to the other members on-line as ordinary
// messages from "Automated System".
//
// With notices = all, a node in chat mode also says so by a hidden mark of
// its own (".gabblery-<n>-chat", which its own sweep removes), and every
// node marked so hears who enters chat mode and who leaves it, and why. A
// node whose door ended without its exit steps, found so by the proof of
// life, is announced once: by the node that first claims the mark
// ".gabblery-<n>-gone" of the gone node (its next start sweeps it).
#pragma once

#include <string>
#include <string_view>

#include "runtime/door_exit.hpp"

namespace app {

struct NodeDirectoryLook;

std::string conference_file_name(int node);
// Delivers `text` from "Automated System" to every other member node that
// is on-line, and with notices = all to every other node in chat mode.
void announce_to_conference(std::string_view text);

// Chat mode entered (with notices = all, the mark is made) and left by the
// chat menu (announced, the mark goes).
void chat_mode_entered();
void chat_mode_left_to_menu();
// The exit steps' part: a caller who was in chat mode is announced as
// leaving it with the ending's reason. Nothing when the door ends on a
// failed node file (the directory would fail again).
void announce_leaving_chat();
// The few words of a leaving notice for an ending.
std::string_view leave_reason(runtime::SessionEnd why);
// Announces, once each, the nodes in chat mode that `look` shows gone.
void announce_gone_chat_nodes(const NodeDirectoryLook& look);

}  // namespace app
