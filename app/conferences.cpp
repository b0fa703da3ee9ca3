#include "app/conferences.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/chat_log.hpp"
#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/records.hpp"
#include "app/rooms.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
bool notices_all() { return door_config.options.notices == NoticeReach::all; }

std::string chat_mark_name(int node) { return node_hidden_prefix(std::to_string(node)) + "chat"; }
std::string gone_mark_name(int node) { return node_hidden_prefix(std::to_string(node)) + "gone"; }

// Whether this door made its chat mark (and so has a leave to announce).
bool& in_chat_mode = app_records().in_chat_mode;

// The other nodes on-line that hear a notice: the conference's members,
// and with notices = all those in chat mode.
std::vector<int> notice_recipients(const NodeDirectoryLook& look) {
    std::vector<int> out;
    // Only nodes whose door runs: for others the line would wait in their
    // slots until their next caller's sweep. The caller who entered knows.
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        if (file.node == caller_info.node_number) continue;
        const bool member = look.exists(conference_file_name(file.node)) ||
                            (notices_all() && look.exists(chat_mark_name(file.node)));
        if (member && door_node_file_online(file.name)) out.push_back(file.node);
    }
    return out;
}

void announce(const NodeDirectoryLook& look, std::string_view text) {
    door_set_color(color::white, color::black);
    deliver_to_nodes(look, in_own_room(notice_recipients(look)), "Automated System", "Gabblery", text);
    chat_log_write(chat_log_notice_line(caller_info.node_number, text));
}

void announce_leaving(std::string_view reason) {
    const NodeDirectoryLook look;
    announce(look, session_state.alias.str() + " has left CHAT Mode (" + std::string(reason) + ")");
}

// Claims the announcement of gone node `node`: true for the one node that
// made the mark first.
bool claim_gone(int node) {
    NodeFileDraft draft;
    const std::string mark = gone_mark_name(node);
    if (door_draft_open(draft, mark) != 0 || door_draft_close(draft) != 0) {
        door_draft_discard(draft);
        return false;
    }
    const int e = door_draft_publish_new(draft, mark);
    door_draft_discard(draft);
    return e == 0;
}

// The alias in a gone node's presence file, cut to its width.
std::string gone_alias(const std::string& presence) {
    TextFile f;
    if (text_open_node_file(f, presence) != 0) return "A caller";
    const CountedString<25> alias(text_read_line(f));
    text_close(f);
    return alias.empty() ? std::string("A caller") : alias.str();
}
}  // namespace

std::string conference_file_name(int node) { return door_config.node_dir.str() + "Confon." + std::to_string(node); }

void announce_to_conference(std::string_view text) {
    const NodeDirectoryLook look;
    announce_gone_chat_nodes(look);
    announce(look, text);
}

void chat_mode_entered() {
    if (!notices_all()) return;
    in_chat_mode = true;
    // Without the mark this node hears fewer notices; the chat goes on.
    if (const int e = door_file_mark(chat_mark_name(caller_info.node_number)))
        door_report_once("\xFE Cannot mark node " + std::to_string(caller_info.node_number) + " as in chat mode (" +
                         std::strerror(e) + "): it hears no notices of others leaving");
}

void chat_mode_left_to_menu() {
    if (!in_chat_mode) return;
    in_chat_mode = false;
    door_file_erase(chat_mark_name(caller_info.node_number));  // gone already: fine
    announce_leaving("back to the main menu");
}

std::string_view leave_reason(SessionEnd why) {
    switch (why) {
    case SessionEnd::sysop_key: return "ended by the sysop";
    case SessionEnd::kicked: return "kicked";
    case SessionEnd::time_limit: return "time used up";
    case SessionEnd::inactivity: return "idle too long";
    case SessionEnd::carrier_lost: return "hung up";
    case SessionEnd::quit:
    case SessionEnd::signal:
    case SessionEnd::error: break;
    }
    return "left chat";
}

void announce_leaving_chat() {
    if (!in_chat_mode) return;
    in_chat_mode = false;
    const SessionEnd why = door_end_cause();
    if (why == SessionEnd::error || door_fatal_error_code() != 0) return;
    // The mark goes before the presence file, so that nobody takes this
    // node for gone in between.
    door_file_erase(chat_mark_name(caller_info.node_number));
    announce_leaving(leave_reason(why));
}

void announce_gone_chat_nodes(const NodeDirectoryLook& look) {
    if (!notices_all()) return;
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        const int n = file.node;
        if (n == caller_info.node_number || !look.exists(chat_mark_name(n)) || look.exists(gone_mark_name(n))) continue;
        if (door_node_file_online(file.name) || !claim_gone(n)) continue;
        announce(look, gone_alias(file.name) + " has left CHAT Mode (node " + std::to_string(n) + " stopped)");
    }
}

}  // namespace app
