// The sysop's transcript of the chat (`chat_log = PATH`): one line per
// public line, notice, kick and private message (who wrote to whom, never
// the text), each with the date, time, node and alias. A line goes in one
// append, so the doors of every node share one file. Written as UTF-8 with
// other callers' control bytes as ".", so that reading it shows text only.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Opens the transcript that door_config.options names (none: nothing).
// One that cannot be opened is reported once, as a start-up warning, and
// the chat goes on without it.
void chat_log_open();
void chat_log_close();

// The line as the transcript holds it, without its date and time (pure).
std::string chat_log_public_line(int node, std::string_view alias, std::string_view text);
std::string chat_log_notice_line(int node, std::string_view text);
std::string chat_log_private_line(int node, std::string_view alias, std::string_view to_node,
                                  std::string_view to_alias);
std::string chat_log_kick_line(int node, std::string_view alias, std::string_view to_node, std::string_view to_alias);
// A line that `gabblery post` put into the chat.
std::string chat_log_post_line(std::string_view sender, std::string_view text);

// Appends "YYYY-MM-DD HH:MM:SS " + `line` + LF, when a transcript is open.
void chat_log_write(std::string_view line);

}  // namespace app
