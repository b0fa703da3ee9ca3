// The own node's presence file and the reading of any node's. Reading is
// the on-line test as well: a file that is gone by the time it is opened
// means that its caller has just left, which is no error. A file whose door
// ended without its exit steps (its lock is gone where it would be seen, or
// on another view of a share the file stood still for minutes) leaves its
// node off-line.
#include "app/presence.hpp"

#include <vector>

#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/node_claim.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
void dot() { door_write("."); }

constexpr Run adding_name[] = {
    {color::white, rule(), line_end},
    {same_colour, " ", line_end},
    {same_colour, " Adding name to list of users on-line "},
    {color::light_grey, ""},  // the dots of progress
};

void check(int e, NodeFileDraft& d, std::string_view name) {
    if (e == 0) return;
    door_draft_discard(d);
    door_fatal_io_error(e, "cannot write", name);
}
}  // namespace

void presence_write() {
    door_clear_screen();
    door_writeln(rule());
    write_username_row();
    write_runs(adding_name);
    dot();
    const std::string name = presence_file_name(caller_info.node_number);
    dot();
    NodeFileDraft draft;
    dot();
    check(door_draft_open(draft, name), draft, name);
    dot();
    const std::string lines[3] = {session_state.alias.str(), caller_info.user_location.str(),
                                  std::to_string(caller_info.baud_rate)};
    for (const std::string& line : lines) {
        check(door_draft_write(draft, line + "\r\n"), draft, name);
        dot();
    }
    // Without a lock the door is simply as visible as one whose file
    // system has none.
    door_draft_hold_life_lock(draft);
    check(door_draft_close(draft), draft, name);
    check(door_draft_publish(draft, name), draft, name);
    door_life_lock_settle();
    dot();
}

void presence_startup_checks() {
    const std::string name = presence_file_name(caller_info.node_number);
    const DirectoryListing listing = door_list_directory_of(name);
    // The name as written and the spelling the door would replace: the
    // presence file is published onto the name that is there in any case.
    std::vector<std::string> names{name};
    if (const std::string found = door_listing_find(listing, name); !found.empty() && found != name)
        names.push_back(found);
    for (const std::string& n : names)
        if (const std::string kind = door_odd_entry(n); !kind.empty())
            door_startup_failure("\xFE ERROR: '" + n + "' is " + kind + ", where node " +
                                 std::to_string(caller_info.node_number) + "'s presence file belongs: remove it!");
    const std::string node = "Node " + std::to_string(caller_info.node_number);
    for (const std::string& n : names) {
        const EarlierDoor earlier = door_end_earlier_door(n);
        const std::string pid = std::to_string(earlier.pid);
        switch (earlier.outcome) {
        case EarlierDoor::Outcome::none: break;
        case EarlierDoor::Outcome::ended:
            door_startup_warning("\xFE " + node + " was still held by an earlier door (process " + pid +
                                     "): it was hung up and has ended.",
                                 ReportLevel::notice);
            break;
        case EarlierDoor::Outcome::still_running:
            door_startup_warning("\xFE " + node + " is held by an earlier door (process " + pid +
                                 "), hung up but still running after " + std::to_string(earlier_door_wait_ms / 1000) +
                                 " s; this door starts all the same.");
            break;
        case EarlierDoor::Outcome::unreachable:
            door_startup_warning(
                "\xFE " + node + " is held by another door that this one cannot hang up ('" + n + "' is locked by " +
                (earlier.pid != 0 ? "process " + pid : std::string("another program, user or machine")) +
                "); this door starts all the same.");
            break;
        }
    }
}

std::optional<PresenceRecord> presence_read(std::string_view name) {
    if (!door_node_file_alive(name)) return std::nullopt;
    TextFile f;
    if (text_open_node_file(f, name) != 0) return std::nullopt;
    PresenceRecord r;
    r.alias = text_read_line(f);
    r.location = text_read_line(f);
    r.speed = text_read_line(f);
    text_close(f);
    if (f.error > 0) door_fatal_io_error(f.error, "cannot read", name);
    return r;
}

}  // namespace app
