// The who-is-online lists. A node's presence file is read where it is
// tested, so a caller who leaves while the list is drawn drops out of it
// instead of failing the reader.
#include "app/online_lists.hpp"

#include <optional>

#include "app/foreign_text.hpp"
#include "app/screen_parts.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace {
constexpr int rows_per_page = 15;

enum class ListKind { all_users, conference };

std::string border(const char* left, char line, const char* joint, const char* right) {
    return std::string(left) + std::string(8, line) + joint + std::string(27, line) + joint + std::string(29, line) +
           joint + std::string(9, line) + right;
}

void draw_header(ListKind kind, int page) {
    door_clear_screen();
    const bool all = kind == ListKind::all_users;
    const std::int16_t c = all && page > 1 ? color::yellow : color::white;
    door_set_color(c, color::black);
    door_writeln(all ? " List of ALL users logged onto Gabblery : " : " List of users in this current conference area : ");
    door_set_color(c, color::black);
    door_writeln(rule(all ? 42 : 49));
    door_set_color(c, color::black);
    door_writeln("");
    if (!all && page > 1) {
        door_set_color(color::yellow, color::black);
        door_write(" Current Conference Area : ");
        door_set_color(color::white, color::black);
        door_writeln(session_state.conference_name);
        door_writeln("");
    }
    const std::pair<std::int16_t, const char*> heading[] = {
        {color::white, "\xB3"},
        {color::yellow, " Node #"},
        {color::white, " \xB3"},
        {color::yellow, "   Name of User On-line    "},
        {color::white, "\xB3"},
        {color::yellow, "   Location of User on-line"},
        {color::white, "  \xB3 "},
        {color::yellow, " Speed  "},
    };
    door_set_color(color::white, color::black);
    door_writeln(border("\xDA", '\xC4', "\xC2", "\xBF"));
    for (const auto& [colour, text] : heading) {
        door_set_color(colour, color::black);
        door_write(text);
    }
    door_set_color(color::white, color::black);
    door_writeln("\xB3");
    door_set_color(color::white, color::black);
    door_writeln(border("\xD4", '\xCD', "\xCF", "\xBE"));
}

void run_list(ListKind kind) {
    int rows = 0;
    int page = 1;
    draw_header(kind, page);
    for (int n = 1; n <= door_config.highest_node; ++n) {
        if (const std::optional<PresenceRecord> r = presence_read(presence_file_name(n))) {
            print_presence_row(n, *r);
            ++rows;
        }
        if (rows == rows_per_page) {
            forced_pause();
            rows = 0;
            if (!session_state.list_aborted) draw_header(kind, ++page);
        }
        if (session_state.list_aborted) break;
    }
    if (!session_state.list_aborted) {
        door_writeln("");
        door_set_color(color::white, color::black);
        door_write(" \xC4 ");
        door_set_color(color::yellow, color::black);
        door_write("End of list ");
        door_set_color(color::white, color::black);
        door_write("\xC4 Press any key to continue \xC4 ");
        door_read_key();
    }
    session_state.list_aborted = false;
}

void pad_with_dots(std::string& row, std::size_t target) {
    if (row.size() < target) row.append(target - row.size(), '.');
}
}  // namespace

void list_all_users() { run_list(ListKind::all_users); }
void list_conference_users() { run_list(ListKind::conference); }

std::string presence_row(int n, const PresenceRecord& r) {
    const std::string location = r.location.empty() ? std::string("Local Logon") : neutralise_controls(r.location);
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

void print_presence_row(int n, const PresenceRecord& r) { door_writeln(presence_row(n, r)); }

void forced_pause() {
    door_writeln("");
    door_set_color(color::white, color::black);
    door_write(" \xC4 ");
    door_set_color(color::yellow, color::black);
    door_write("Forced Pause ");
    door_set_color(color::white, color::black);
    door_write("\xC4 [");
    door_set_color(color::yellow, color::black);
    door_write("Q");
    door_set_color(color::white, color::black);
    door_write("]uit, Press any other key to continue \xC4 ");
    const std::uint8_t k = door_read_key();
    door_writeln("");
    if (k == 'Q' || k == 'q') session_state.list_aborted = true;
}
