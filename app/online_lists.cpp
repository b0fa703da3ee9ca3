// The who-is-online lists. A node's presence file is read where it is
// tested, so a caller who leaves while the list is drawn drops out of it
// instead of failing the reader.
#include "app/online_lists.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "app/foreign_text.hpp"
#include "app/node_directory.hpp"
#include "app/rooms.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {
constexpr int rows_per_page = 15;

enum class ListKind { all_users, conference };

// The table's top or bottom edge: columns of 8, 27, 29 and 9 between joints.
using Border = std::array<char, 78>;
// The four columns total 73 characters and the five edges make it 78, the size of Border. The loop
// writes a joint after the last column too, which the right corner then replaces at index 77.
constexpr Border border(char left, char line, char joint, char right) {
    Border b{};
    std::size_t at = 0;
    b[at++] = left;
    for (const std::size_t width : {8, 27, 29, 9}) {
        for (std::size_t i = 0; i < width; ++i) b[at++] = line;
        b[at++] = joint;
    }
    b[at - 1] = right;
    return b;
}
constexpr Border top_border = border('\xDA', '\xC4', '\xC2', '\xBF');
constexpr Border bottom_border = border('\xD4', '\xCD', '\xCF', '\xBE');

// The heading with the last column's label: the speed, or with rooms on,
// the room where the speed stands.
constexpr std::array<Run, 11> column_heading(std::string_view last) {
    return {{
        {color::white, {top_border.data(), top_border.size()}, line_end},
        {color::white, "\xB3"},
        {color::yellow, " Node #"},
        {color::white, " \xB3"},
        {color::yellow, "   Name of User On-line    "},
        {color::white, "\xB3"},
        {color::yellow, "   Location of User on-line"},
        {color::white, "  \xB3 "},
        {color::yellow, last},
        {color::white, "\xB3", line_end},
        {color::white, {bottom_border.data(), bottom_border.size()}, line_end},
    }};
}
// The label must be 8 characters long: with the space before it, it fills the last column's 9, so
// that the closing bar meets the corners.
constexpr auto speed_heading = column_heading(" Speed  ");
constexpr auto room_heading = column_heading(" Room   ");

constexpr Run end_of_list[] = {
    blank_line,
    {color::white, " \xC4 "},
    {color::yellow, "End of list "},
    {color::white, "\xC4 Press any key to continue \xC4 "},
};

constexpr Run pause_prompt[] = {
    blank_line,
    {color::white, " \xC4 "},
    {color::yellow, "Forced Pause "},
    {color::white, "\xC4 ["},
    {color::yellow, "Q"},
    {color::white, "]uit, Press any other key to continue \xC4 "},
};

void draw_header(ListKind kind, int page) {
    door_clear_screen();
    const bool all = kind == ListKind::all_users;
    const std::int16_t c = all && page > 1 ? color::yellow : color::white;
    // The rule widths 42 and 49 are the lengths of the two headings, trailing space included; a
    // changed heading needs a new width.
    write_runs({
        {c, all ? " List of ALL users logged onto Gabblery : " : " List of users in this current conference area : ",
         line_end},
        {c, rule(all ? 42 : 49), line_end},
        {c, "", line_end},
    });
    if (!all && page > 1)
        write_runs({
            {color::yellow, " Current Conference Area : "},
            {color::white, session_state.conference_name, line_end},
            blank_line,
        });
    write_runs(rooms_on() ? room_heading : speed_heading);
}

// The kind reaches only draw_header, so the rows are the same for both lists. The loop ends when
// the nodes run out or when forced_pause has set list_aborted; only the first way shows the end
// line and waits for a key.
void run_list(ListKind kind) {
    int rows = 0;
    int page = 1;
    draw_header(kind, page);
    // One listing for the whole list: a directory of many other files is
    // read once, not once per node.
    for (const NodeFile& file : NodeDirectoryLook().numbered(presence_file_name(std::string_view()))) {
        // Without a listing, numbered also names files that do not exist; those give no record and
        // use up no row.
        if (const std::optional<PresenceRecord> r = presence_read(file.name)) {
            print_presence_row(file.node, *r);
            ++rows;
        }
        // A full page pauses at once, before it is known whether another user follows: exactly 15
        // users give a second page with just the heading and the end line.
        if (rows == rows_per_page) {
            forced_pause();
            rows = 0;
            if (!session_state.list_aborted) draw_header(kind, ++page);
        }
        if (session_state.list_aborted) break;
    }
    if (!session_state.list_aborted) {
        write_runs(end_of_list);
        door_read_key();
    }
    // The flag outlives this call in the session; left set, it would end the next list after its
    // first node file.
    session_state.list_aborted = false;
}

void pad_with_dots(std::string& row, std::size_t target) {
    if (row.size() < target) row.append(target - row.size(), '.');
}
}  // namespace

void list_all_users() { run_list(ListKind::all_users); }
void list_conference_users() { run_list(ListKind::conference); }

// For node 12, the number with its blanks takes 5 characters and gets 5 dots to reach 10; the
// alias "JO" with its blanks then makes 14, and 24 dots lead to 38. A part that runs past its
// column gets no dots and pushes the later ones right.
std::string presence_row(int n, const PresenceRecord& r) {
    const std::string location = shown_place(r, "Local Logon");
    const std::string speed = r.speed == "0" ? std::string("Local") : neutralise_controls(r.speed);
    std::string row = "  " + std::to_string(n) + " ";
    pad_with_dots(row, 10);
    row += " " + neutralise_controls(r.alias) + " ";
    pad_with_dots(row, 38);
    row += " " + location + " ";
    pad_with_dots(row, 68);
    row += " " + speed;
    return String255(row).str();
}

void print_presence_row(int n, const PresenceRecord& r) {
    if (!rooms_on()) {
        door_writeln(presence_row(n, r));
        return;
    }
    // The room in the speed's column, cut to its width.
    bool without_rooms = false;
    // The own room comes from the session; for other nodes room_of supplies it and may set
    // without_rooms, which stays false for the own node.
    const std::string room = n == caller_info.node_number ? own_room() : room_of(n, &without_rooms);
    // Cutting at 68 drops the speed and the tail of a location that ran over, so the room starts
    // at the same column in each row.
    std::string row = presence_row(n, r).substr(0, 68);
    pad_with_dots(row, 68);
    door_writeln(row + " " + (without_rooms ? std::string("(every)") : neutralise_controls(room).substr(0, 10)));
}

void forced_pause() {
    write_runs(pause_prompt);
    const std::uint8_t k = door_read_key();
    door_writeln("");
    // Only the flag is set here; the caller has to test it before drawing on.
    if (k == 'Q' || k == 'q') session_state.list_aborted = true;
}

}  // namespace app
