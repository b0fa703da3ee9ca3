// The chat's earlier public lines, kept in the node directory so that a
// caller entering chat mode sees what was said before. One file per line,
// named ".gabblery-history-<microseconds since 1970, 16 digits>-<node>", so
// that concurrent posters never share a file and the names sort by time.
// Each is published whole, with four CR LF lines: the time of day posted
// ("HH:MM"), sender, origin, text. A poster keeps the newest
// history_lines_most and removes the rest.
//
// The names are hidden and belong to no node: no sweep of a node's own files
// (".gabblery-<node>-...") and no lookup of node files ever matches them, so
// the history outlives every ending, and copies that do not keep it leave it
// alone. Private messages and kick orders never pass through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/counted_string.hpp"

namespace app {

struct HistoryLine {
    runtime::CountedString<5> posted;  // "HH:MM", or empty when the file held no such time
    runtime::CountedString<25> sender;
    runtime::String255 origin;
    runtime::String255 text;
    // Where rooms are on, a fifth line: the room it was said in (empty for
    // one without, which counts as said in the first room).
    runtime::CountedString<25> room;
};

inline constexpr std::string_view history_name_prefix = ".gabblery-history-";

// The file name (without the directory) of a line posted at `stamp_us` by `node`.
std::string history_file_name(std::int64_t stamp_us, int node);
// Whether a listed name is one that history_file_name makes.
bool is_history_file_name(std::string_view name);
// Of the listed `names`, the history files' names, oldest first.
std::vector<std::string> history_names_by_age(const std::vector<std::string>& names);

// The file's bytes for a line, and the line again from a file's bytes (each
// field cut to the width the door writes; a time that is no "HH:MM" dropped).
std::string history_record(const HistoryLine& line);
HistoryLine history_line_from(std::string_view bytes);

// Keeps the caller's public line, when the history option is on. A failure
// is reported once and the chat goes on.
void history_keep(std::string_view text);
// The newest `count` lines, oldest first, read as hostile node files;
// where rooms are on, only those of the caller's room.
std::vector<HistoryLine> history_newest(int count);
// Shows the newest lines as earlier ones, dimmer and with their times, when
// the history option is on and there are any.
void history_show();

}  // namespace app
