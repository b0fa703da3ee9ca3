// The chat door's mutable records, all in one record for the process: each
// module keeps its own state here, so that app_reset can put every one of
// them back as a fresh process has it. `session_state` keeps its name, as a
// reference into this record.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/chat_line_shape.hpp"
#include "app/session.hpp"
#include "runtime/file_ops.hpp"

namespace app {

// The chat line being typed, with live input.
struct ChatLineState {
    bool open = false;
    bool on_screen = false;  // false while taken off for arriving lines
    bool bell_owed = false;  // a refused key rings once the keys that came with it are taken
    std::string text;        // as typed; shown with control bytes as dots
    ChatLineShape shape;
};

// A line shown from a line ring whose file has not been taken yet, with
// when it came.
struct RungLine {
    std::string bytes;
    std::int64_t at_ms;
};

struct MessageFilesState {
    std::set<runtime::NodeFileIdentity> kept;  // messages this door may not delete
    std::vector<RungLine> rung_lines;
    std::vector<int> present_at_last_post;
};

struct NodeDoingState {
    bool written = false;
    std::int64_t last_touch_ms = 0;  // read once written
};

struct AppRecords {
    SessionState session;
    bool session_logged = false;  // the session's start went to the log
    ChatLineState chat_line;
    int chat_log_fd = -1;
    bool in_chat_mode = false;  // this door made its chat mark
    MessageFilesState message_files;
    NodeDoingState node_doing;
};

// Inline, so that the hot paths that reach their state through it pay no
// call across files.
inline AppRecords& app_records() {
    static AppRecords records;
    return records;
}

}  // namespace app
