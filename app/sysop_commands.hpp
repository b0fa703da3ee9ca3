// The sysop's commands beside the door, for scripts, BBS events and menus:
// `gabblery post` puts one line into the chat through the door's own
// delivery, `gabblery who` lists the live nodes. Both read door.cfg's
// lines 6 to 9 (and its option lines), without a drop file, a console or a
// caller's line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Exit codes: 0 done, 1 nobody to deliver to, 2 a bad command line or
// configuration (the reason on standard error).
inline constexpr int command_done = 0, command_nobody = 1, command_bad = 2;

// `args` are the words after "post" / "who".
int post_command(int argc, char** args);
int who_command(int argc, char** args);

// F4's line goes to every node in chat mode as "Automated System".
void sysop_broadcast_install();

// One live node as `who` shows it.
struct WhoEntry {
    int node = 0;
    std::string alias;            // CP437, as the presence file holds it
    std::string location;         // the same
    int in_chat = -1;             // 1 yes, 0 no, -1 unknown (a copy that keeps no doing file)
    long long idle_minutes = -1;  // -1 unknown
};
// The entries as a table and as JSON, UTF-8 with control bytes neutralised
// (pure).
std::string who_table(const std::vector<WhoEntry>& entries);
std::string who_json(const std::vector<WhoEntry>& entries);
// `text` (UTF-8) as a JSON string, quotes included: every byte below 20h
// and 7Fh escaped.
std::string json_string(std::string_view utf8);

}  // namespace app
