/*
 * Keeps the caller's room in the session and shares it with other nodes through a small hidden
 * file per node. own_room fills the session's room on first use, publish_own_room writes it out,
 * and room_of reads other nodes' files, which in_own_room uses to narrow a list of nodes. A change
 * of room runs through all of it: pick, store, publish, then show the header and history. room_of
 * needs a non-empty list of rooms, so in_own_room and show_room_header return early when there is
 * none.
 */
#include "app/rooms.hpp"

#include <optional>

#include "app/foreign_text.hpp"
#include "app/history.hpp"
#include "app/live_callers.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
const std::vector<std::string>& rooms() { return door_config.options.rooms; }

std::string room_file_name(int node) { return node_hidden_prefix(std::to_string(node)) + "room"; }

std::string& room_state() { return session_state.room; }

// The room in node `node`'s file, or nothing when it has none.
std::optional<std::string> published_room(int node) {
    TextFile f;
    // Whatever the open error, the node counts as having no room file, and room_of then gives the
    // first room.
    if (text_open_node_file(f, room_file_name(node)) != 0) return std::nullopt;
    std::string room = text_read_line(f);
    text_close(f);
    return room;
}
}  // namespace

bool rooms_on() { return !rooms().empty(); }

const std::string& own_room() {
    // Without rooms the state stays empty, and that empty name is returned.
    if (room_state().empty() && rooms_on()) room_state() = rooms().front();
    return room_state();
}

void publish_own_room() {
    if (!rooms_on()) return;
    const std::string name = room_file_name(caller_info.node_number);
    NodeFileDraft draft;
    // Each step runs only if the one before gave 0, so the file is published only after it was
    // written and closed without error. The first error is kept for the report.
    int e = door_draft_open(draft, presence_file_name(caller_info.node_number));
    if (!e) e = door_draft_write(draft, own_room() + "\r\n");
    if (!e) e = door_draft_close(draft);
    if (!e) e = door_draft_publish(draft, name);
    if (e) {
        door_draft_discard(draft);
        door_fatal_io_error(e, "cannot write", name);
    }
    session_state.conference_name = own_room();
}

std::string room_of(int node, bool* without_rooms) {
    const std::optional<std::string> room = published_room(node);
    if (without_rooms) *without_rooms = !room;
    return room ? *room : rooms().front();
}

// Reads the room files anew on each call, so a node that has just moved is judged by its new room.
// The order of the nodes is kept.
std::vector<int> in_own_room(const std::vector<int>& nodes) {
    if (!rooms_on()) return nodes;
    std::vector<int> out;
    for (int n : nodes)
        if (same_alias(room_of(n), own_room())) out.push_back(n);
    return out;
}

void show_room_header() {
    if (!rooms_on()) return;
    write_runs({{color::light_cyan, "Room : "}, {color::white, neutralise_controls(own_room()), line_end}});
    std::string old;
    for (const LiveCaller& c : live_callers()) {
        bool without = false;
        // Called only for the flag; the room itself is not needed here.
        room_of(c.node, &without);
        if (without) old += (old.empty() ? "" : ", ") + std::to_string(c.node);
    }
    if (!old.empty())
        write_runs(
            {{color::light_cyan, "Node " + old + " runs a copy without rooms: its lines reach every room.", line_end}});
    write_runs({{color::yellow, ""}});
}

int room_named(const std::vector<std::string>& list, std::string_view typed) {
    // Must come first: an empty text would pass the digit test and make std::stoi throw.
    if (blank_alias(typed)) return -1;
    bool digits = true;
    for (char c : typed) digits = digits && c >= '0' && c <= '9';
    // Up to three digits are a place in the list, never a name. With four rooms "3" gives index 2,
    // while "0" and "5" give -1; "1234" is tried as a name.
    if (digits && typed.size() <= 3) {
        const int n = std::stoi(std::string(typed));
        return n >= 1 && n <= static_cast<int>(list.size()) ? n - 1 : -1;
    }
    int found = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (same_alias(list[i], typed)) return static_cast<int>(i);
        if (list[i].size() >= typed.size() && same_alias(std::string_view(list[i]).substr(0, typed.size()), typed)) {
            // A second room that begins so makes the text unclear: with Games and Garden, "ga"
            // gives -1 and "gam" gives index 0.
            if (found >= 0) return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

void change_room() {
    door_writeln("");
    write_runs({{color::yellow, "Rooms :", line_end}});
    for (std::size_t i = 0; i < rooms().size(); ++i) {
        const bool here = same_alias(rooms()[i], own_room());
        write_runs({{color::white, "  " + std::to_string(i + 1) + ") "},
                    {color::yellow, rooms()[i]},
                    {color::white, here ? "  (you are here)" : "", line_end}});
    }
    write_runs({{color::yellow, "Room number or name <ENTER Aborts> : "}, {color::white, ""}});
    String255 typed;
    door_read_line(typed);
    const int pick = room_named(rooms(), typed);
    if (typed.empty()) {
        door_writeln("");
        return;
    }
    if (pick < 0) {
        write_runs({{color::light_red, "No such room ... Returning to Chat Mode ...", line_end}});
        return;
    }
    // Stored before publishing, because publish_own_room and the header both take the name from
    // own_room().
    room_state() = rooms()[static_cast<std::size_t>(pick)];
    publish_own_room();
    show_room_header();
    history_show();
}

}  // namespace app
