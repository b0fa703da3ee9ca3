/*
 * Gives the door its file, draft, lock, bell, clock and directory-watch calls, most of them handed
 * straight to the platform layer. What is decided here is how names are matched and what a lock
 * test means. A directory is listed once into a DirectoryListing, and both searches then work on
 * that copy, so they see nothing that changed since. A draft is opened, written and closed before
 * it is published or linked; the replacing forms resolve the name first, the exclusive ones use it
 * as given.
 */
#include "runtime/file_ops.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/dir_watch.hpp"
#include "platform/files.hpp"
#include "platform/life_lock.hpp"
#include "platform/node_bell.hpp"

namespace runtime {

int door_file_open_test(std::string_view name) { return platform::try_open(name, false, platform::FileKind::regular); }
int door_file_remove(std::string_view name) { return platform::delete_file(name, platform::FileKind::regular); }
int door_directory_test(std::string_view name) { return platform::check_directory_of(name); }
bool door_is_directory(std::string_view path) { return platform::is_directory(path); }

DirectoryListing door_list_directory_of(std::string_view name) {
    DirectoryListing l;
    l.prefix = platform::directory_part(name);
    // Neither search below looks at error: after a failed listing they simply work on the names
    // that are there, so a caller that must tell an unreadable directory from a missing file
    // checks it.
    l.error = platform::list_directory_of(name, l.names);
    return l;
}

namespace {
// DOS letter case: ASCII letters only.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Plain arithmetic instead of tolower keeps the locale out of it: bytes beyond ASCII match
        // only themselves.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

std::string door_listing_find(const DirectoryListing& listing, std::string_view name) {
    const std::string path = platform::host_path(name);
    // A name from another directory finds nothing. The equality also justifies the cut below,
    // which drops prefix.size() characters from the path.
    if (platform::directory_part(path) != listing.prefix) return {};
    const std::string_view wanted = std::string_view(path).substr(listing.prefix.size());
    if (wanted.empty()) return {};
    const std::string* by_case = nullptr;
    for (const std::string& n : listing.names) {
        if (n == wanted) return listing.prefix + n;
        // Only the first match by case is remembered, and the scan goes on, since an exact
        // spelling may still follow: with "MSG5.1" listed before "msg5.1", a search for "msg5.1"
        // returns the second.
        if (!by_case && same_ignoring_case(n, wanted)) by_case = &n;
    }
    return by_case ? listing.prefix + *by_case : std::string();
}

std::vector<std::string> door_listing_numbered(const DirectoryListing& listing, std::string_view stem, int highest) {
    // Indexed by the number itself, so element 0 stays empty; a highest below 1 gives just that
    // one element.
    std::vector<std::string> found(static_cast<std::size_t>(std::max(highest, 0) + 1));
    const std::string path = platform::host_path(stem);
    if (platform::directory_part(path) != listing.prefix) return found;
    const std::string_view base = std::string_view(path).substr(listing.prefix.size());
    for (const std::string& n : listing.names) {
        // The name must be longer than the stem, which leaves at least one character for
        // digits.front() below.
        if (n.size() <= base.size() || !same_ignoring_case(std::string_view(n).substr(0, base.size()), base)) continue;
        const std::string_view digits = std::string_view(n).substr(base.size());
        // Nine digits reach at most 999999999, which fits an int. Refusing a leading zero keeps
        // "Msg5.07" out of the slot of "Msg5.7".
        if (digits.size() > 9 || digits.front() == '0') continue;
        int number = 0;
        // A character that is no digit makes the number -1, and the test for number >= 0 keeps it
        // there: "12a3" runs 1, 12, -1, -1 and is skipped below.
        for (char c : digits) number = c >= '0' && c <= '9' && number >= 0 ? number * 10 + (c - '0') : -1;
        if (number < 1 || number > highest) continue;
        std::string& slot = found[static_cast<std::size_t>(number)];
        const bool exact = std::string_view(n).substr(0, base.size()) == base;
        // The first listed spelling holds the slot until the exact one comes; after that no other
        // can displace it.
        if (slot.empty() || exact) slot = listing.prefix + n;
    }
    return found;
}

int door_draft_open(NodeFileDraft& d, std::string_view name) { return platform::temp_create(d, name); }
int door_draft_write(NodeFileDraft& d, std::string_view bytes) { return platform::temp_write(d, bytes); }
int door_draft_close(NodeFileDraft& d) { return platform::temp_close(d); }
int door_draft_publish(NodeFileDraft& d, std::string_view name) {
    // Resolving first aims the rename at a file already there in another letter case; otherwise
    // both spellings could stand side by side.
    return platform::temp_publish_replacing(d, platform::resolve_path(name));
}
int door_draft_publish_new(NodeFileDraft& d, std::string_view name) { return platform::temp_publish_new(d, name); }
int door_draft_link_new(const NodeFileDraft& d, std::string_view name) { return platform::temp_link_new(d, name); }
int door_draft_link_replacing(const NodeFileDraft& d, std::string_view name) {
    return platform::temp_link_replacing(d, platform::resolve_path(name));
}
void door_draft_discard(NodeFileDraft& d) { platform::temp_discard(d); }

void door_drafts_owned_by(std::string_view owner) { platform::temp_set_owner(owner); }
std::string door_hidden_prefix(std::string_view beside, std::string_view owner) {
    return platform::hidden_prefix(beside, owner);
}

// Works on the draft's descriptor, so it must come before door_draft_close.
int door_draft_hold_life_lock(const NodeFileDraft& d) { return platform::life_lock_take(d.fd); }
void door_life_lock_settle() { platform::life_lock_keep_latest(); }
// Without a lock of its own the door cannot judge others, so the answer is true with no test made.
// A missing file counts as alive too; door_node_file_online is the one that tells it apart.
bool door_node_file_alive(std::string_view name) {
    return !platform::life_lock_held() ||
           platform::life_lock_test(platform::resolve_path(name)) != platform::Life::gone;
}
bool door_node_file_online(std::string_view exact_name) {
    switch (platform::life_lock_test(exact_name)) {
    case platform::Life::absent: return false;
    // Gone means offline only while this door holds a lock itself; otherwise the file counts as
    // online.
    case platform::Life::gone: return !platform::life_lock_held();
    default: return true;
    }
}

int door_bell_open(std::string_view name) { return platform::bell_open(name); }
void door_bell_close() { platform::bell_close(); }
bool door_bell_rang() { return platform::bell_take_rings(); }
DoorBellRings door_bell_rings() { return platform::bell_take_ring_slots(); }
int door_bell_ring(std::string_view name, int slot) { return platform::bell_ring(name, slot); }
int door_bell_ring_line(std::string_view name, std::string_view message) {
    return platform::bell_ring_line(name, message);
}
std::vector<DoorBellLine> door_bell_lines() { return platform::bell_take_lines(); }
int door_bell_ring_relay(std::string_view name, bool relay, std::string_view header, std::string_view message,
                         bool& sent) {
    return platform::bell_ring_relay(name, relay, header, message, sent);
}
bool door_file_there_exactly(std::string_view name) { return platform::regular_file_exactly(name); }
std::int64_t door_monotonic_ms() { return platform::clock().monotonic_ms(); }
void door_pause_ms(int ms) { platform::clock().sleep_ms(ms); }
std::int64_t door_wall_clock_us() { return platform::wall_clock_us(); }
std::string door_time_of_day_text() {
    const platform::TimeOfDay t = platform::clock().time_of_day();
    // Two digits with a leading zero: 7 gives "07". Anything above 99 keeps only its last two
    // digits.
    auto two = [](int n) {
        return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
    };
    return two(t.hour) + ":" + two(t.minute);
}
long long door_directory_stamp(std::string_view name) {
    return platform::dir_change_stamp(platform::directory_part(name));
}
bool door_directory_notifies(std::string_view name) {
    return platform::dir_changes_notified(platform::directory_part(name));
}

// The name put in taken is the one door_file_erase needs, as that deletes exactly what it is
// given.
int door_file_take(std::string_view name, std::string& taken) { return platform::take_file(name, taken); }
int door_file_erase(std::string_view taken) { return platform::remove_exact(taken); }
int door_file_identity(std::string_view name, NodeFileIdentity& id) { return platform::file_identity(name, id); }
int door_file_mark(std::string_view name) { return platform::mark_file(name); }

void door_watch_names(std::string_view prefix) {
    const std::string dir = platform::directory_part(prefix);
    const std::string host = platform::host_path(prefix);
    // Leaves the last component, "Msg5." for node_dir + "Msg5."; the cut needs host_path to keep
    // the directory part's length. The view points into host, which lives until the call returns.
    platform::dir_watch_start(dir, std::string_view(host).substr(dir.size()));
}
void door_unwatch_directory() { platform::dir_watch_stop(); }

}  // namespace runtime
