/*
 * Keeps public chat lines as one file each in the node directory and replays the newest.
 * history_keep fills a HistoryLine from the session, writes history_record's bytes to a draft,
 * publishes that under a name from history_file_name and then trims. history_show goes the other
 * way: history_newest lists the directory, orders the names with history_names_by_age and parses
 * each file with history_line_from. The digits in the names alone give the order, and control
 * bytes are replaced only on the way to the screen.
 */
#include "app/history.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/foreign_text.hpp"
#include "app/live_callers.hpp"
#include "app/message_files.hpp"
#include "app/rooms.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
// The fixed width is what lets a plain text sort of the names put them in order of time.
constexpr std::size_t stamp_digits = 16;

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_time_of_day(std::string_view s) {
    return s.size() == 5 && all_digits(s.substr(0, 2)) && s[2] == ':' && all_digits(s.substr(3)) && s[0] <= '2' &&
           s[3] <= '5';
}

// The room of a kept line that names none: the first.
const std::string& room_of_line_default() { return door_config.options.rooms.front(); }

// The history files beside the node files.
std::string history_directory_beside() { return presence_file_name(1); }

void report_not_kept(int e, std::string_view name) {
    door_report_once("\xFE Cannot keep the chat's history in '" + std::string(name) + "' (" + std::strerror(e) +
                     "): lines are not kept while that lasts");
}

// Removes all but the newest history_lines_most; one that is gone already
// was removed by another poster.
void trim(const DirectoryListing& listing) {
    const std::vector<std::string> names = history_names_by_age(listing.names);
    // Returning here also keeps the unsigned subtraction below from wrapping when there are fewer
    // names than the limit.
    if (names.size() <= static_cast<std::size_t>(history_lines_most)) return;
    const std::size_t extra = names.size() - static_cast<std::size_t>(history_lines_most);
    // The names run oldest first, so the first `extra` of them are the ones to go.
    for (std::size_t i = 0; i < extra; ++i) door_file_remove(listing.prefix + names[i]);
}
}  // namespace

std::string history_file_name(std::int64_t stamp_us, int node) {
    // A clock before 1970 counts as 0, so no minus sign gets among the digits. A stamp of 5
    // becomes "0000000000000005".
    std::string digits = std::to_string(std::max<std::int64_t>(stamp_us, 0));
    if (digits.size() < stamp_digits) digits.insert(0, stamp_digits - digits.size(), '0');
    return std::string(history_name_prefix) + digits + "-" + std::to_string(node);
}

bool is_history_file_name(std::string_view name) {
    if (!name.starts_with(history_name_prefix)) return false;
    name.remove_prefix(history_name_prefix.size());
    // The length test comes first, so the index and both substr calls stay within the name. After
    // the prefix come 16 digits, "-" and a node number of one to five digits.
    return name.size() > stamp_digits + 1 && all_digits(name.substr(0, stamp_digits)) && name[stamp_digits] == '-' &&
           all_digits(name.substr(stamp_digits + 1)) && name.size() <= stamp_digits + 1 + 5;
}

std::vector<std::string> history_names_by_age(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (is_history_file_name(n)) out.push_back(n);
    // Lines with the same stamp fall in the text order of their nodes, so node 10 comes before
    // node 2.
    std::sort(out.begin(), out.end());
    return out;
}

std::string history_record(const HistoryLine& line) {
    std::string out;
    // The order of the fields here must match the order of the reads in history_line_from.
    for (const std::string* field : {&line.posted.str(), &line.sender.str(), &line.origin.str(), &line.text.str()}) {
        out += *field;
        out += "\r\n";
    }
    if (!line.room.empty()) out += line.room.str() + "\r\n";
    return out;
}

HistoryLine history_line_from(std::string_view bytes) {
    TextFile f;
    text_open_bytes(f, bytes);
    HistoryLine line;
    const std::string posted = text_read_line(f);
    // A first line of another shape leaves `posted` empty, and history_show then prints "--:--".
    if (is_time_of_day(posted)) line.posted = posted;
    line.sender = text_read_line(f);
    line.origin = text_read_line(f);
    line.text = text_read_line(f);
    line.room = text_read_line(f);
    return line;
}

void history_keep(std::string_view text) {
    if (door_config.options.history_lines == 0) return;
    HistoryLine line;
    line.posted = door_time_of_day_text();
    line.sender = session_state.alias.str();
    line.origin = sender_origin();
    line.text = text;
    if (rooms_on()) line.room = own_room();
    const std::string beside = history_directory_beside();
    NodeFileDraft draft;
    // `e` carries the first failure along: each later step, the publishing loop included, runs
    // only while it is 0. The draft is written and closed before it gets its final name, so a
    // reader finds whole lines.
    int e = door_draft_open(draft, beside);
    if (e == 0) e = door_draft_write(draft, history_record(line));
    if (e == 0) e = door_draft_close(draft);
    const DirectoryListing listing = door_list_directory_of(beside);
    std::string name;
    // A name taken already (two lines of this node in one microsecond, or
    // its clock set back) moves on by a microsecond: neither line is lost.
    const std::int64_t first = door_wall_clock_us();
    for (std::int64_t stamp = first; e == 0 && stamp < first + 1000; ++stamp) {
        name = listing.prefix + history_file_name(stamp, caller_info.node_number);
        e = door_draft_publish_new(draft, name);
        if (e != EEXIST) break;
        // Clearing EEXIST lets the loop try the next stamp: if 5000 is taken, 5001 follows. The
        // thousandth try keeps EEXIST, so running out of names ends in the failure branch.
        e = stamp + 1 < first + 1000 ? 0 : EEXIST;
    }
    if (e != 0) {
        // Names the file that failed as closely as is known: the final name, else the draft's,
        // else the path used to find the directory.
        const std::string shown = !name.empty() ? name : !draft.tried.empty() ? draft.tried : beside;
        door_draft_discard(draft);
        report_not_kept(e, shown);
        return;
    }
    door_draft_discard(draft);
    // The directory is listed afresh, as the first listing was taken before the new line was
    // published.
    if (listing.error == 0) trim(door_list_directory_of(beside));
}

std::vector<HistoryLine> history_newest(int count) {
    const DirectoryListing listing = door_list_directory_of(history_directory_beside());
    // A negative count must stop here, since the cast to size_t below would turn it into a huge
    // limit.
    if (listing.error != 0 || count <= 0) return {};
    const std::vector<std::string> names = history_names_by_age(listing.names);
    std::vector<HistoryLine> lines;
    // From the newest down, so that a file that cannot be read leaves room
    // for an older one.
    for (auto n = names.rbegin(); n != names.rend() && lines.size() < static_cast<std::size_t>(count); ++n) {
        TextFile f;
        if (text_open_node_file(f, listing.prefix + *n) != 0) continue;
        const std::string bytes = f.data;
        text_close(f);
        if (f.error > 0) continue;
        HistoryLine line = history_line_from(bytes);
        // Skipping inside the loop means that lines from other rooms do not use up `count`.
        if (rooms_on() && !same_alias(line.room.empty() ? room_of_line_default() : line.room.str(), own_room()))
            continue;
        lines.push_back(line);
    }
    // The lines were gathered newest first; callers get them oldest first.
    std::reverse(lines.begin(), lines.end());
    return lines;
}

void history_show() {
    if (door_config.options.history_lines == 0) return;
    // The count applies before ignored callers are filtered out, so fewer lines may be shown. Each
    // line that hides matches also adds to that alias's hidden count.
    std::vector<HistoryLine> lines = history_newest(door_config.options.history_lines);
    // Nor are an ignored caller's earlier lines shown.
    if (door_config.options.ignore)
        std::erase_if(lines, [](const HistoryLine& l) { return session_state.ignored.hides(l.sender, l.text); });
    // Tested after the filter, so a history of nothing but ignored lines shows no heading.
    if (lines.empty()) return;
    write_runs({{color::dark_grey, "\xC4\xC4 Earlier lines \xC4\xC4", line_end}});
    for (const HistoryLine& l : lines) {
        const std::string posted = l.posted.empty() ? std::string("--:--") : l.posted.str();
        write_runs({
            {color::dark_grey,
             posted + " " + neutralise_controls(l.sender.str()) + ", " + neutralise_controls(l.origin.str()) + ".",
             line_end},
            {color::dark_grey, "\xC0 "},
            {color::light_grey, neutralise_controls(l.text.str()), line_end},
        });
    }
    write_runs({{color::dark_grey, "\xC4\xC4 Now \xC4\xC4", line_end}, {color::yellow, ""}});
}

}  // namespace app
