// The door's main program after door_init: the start-up order, the welcome
// and farewell screens, the hand-over to the alias selection and the main
// menu, and the exit steps that run however the door ends.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/alias_menu.hpp"
#include "app/chat_log.hpp"
#include "app/conferences.hpp"
#include "app/node_doing.hpp"
#include "app/presence.hpp"
#include "app/records.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "app/sysop_commands.hpp"
#include "runtime/caller_charset_settle.hpp"
#include "runtime/caller_text.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

SessionState& session_state = app_records().session;

namespace {
constexpr Run screen_head_top[] = {{color::white, rule(), line_end}, blank_line};
// clang-format off
constexpr Run screen_head_title[] = {
    {color::white, "", line_end},
    {same_colour, "     "}, {same_colour, door_title, line_end},
};
// clang-format on

// The top of the welcome and farewell screens: rule, logo, title line.
void write_screen_head() {
    door_clear_screen();
    write_runs(screen_head_top);
    write_logo_block();
    write_runs(screen_head_title);
}

constexpr Run welcome_text[] = {
    blank_line,
    {color::light_grey, "", line_end},
    {color::white, rule(), line_end},
    {same_colour, " ", line_end},
    {same_colour, " Welcome to Gabblery v0.01 a Multi-User / Multi-Node Chatting Door  ", line_end},
    {same_colour, " for users wishing to communicate with each other while on-line.", line_end},
    {same_colour, " ", line_end},
    {color::light_green, " Do you wish to continue ? "},
    {color::white, ""},  // the answer
};

constexpr Run farewell_text[] = {{same_colour, rule(), line_end}, blank_line};

// clang-format off
constexpr Run goodbye_lines[] = {
    blank_line,
    {color::yellow, "Thank you for using "}, {same_colour, door_title}, {same_colour, " ... ", line_end},
    blank_line,
    blank_line,
    {color::white, "Returning you to the BBS ... ", line_end},
    blank_line,
    {color::white, ""},
};
// clang-format on

// The caller's word that a node file could not be written or read.
constexpr Run chat_stopped[] = {
    blank_line,
    {color::light_red, "The chat has stopped: its files cannot be written or read.", line_end},
};
}  // namespace

void read_door_settings() {
    const std::string path = command_line.param(1);
    TextFile f;
    if (const int e = text_open(f, path, LineEnds::any)) door_fatal_io_error(e, "cannot open", path);
    std::vector<std::string> lines;
    while (lines.size() < 9 && !text_eof(f)) lines.push_back(text_read_line(f));
    read_door_options(f);
    text_close(f);
    if (f.error > 0) door_fatal_io_error(f.error, "cannot read", path);
    if (const std::optional<ConfigFault> fault = door_lines_fault(lines))
        door_startup_failure(config_fault_message(path, *fault));
    apply_door_lines(lines);
}

void apply_door_lines(const std::vector<std::string>& lines) {
    door_config.highest_node = static_cast<std::int16_t>(value_of(lines[5]));
    door_config.node_dir = lines[6];
    door_config.kick_level = static_cast<std::uint16_t>(value_of(lines[7]));
    // A directory named without its final separator is that directory; the
    // names would otherwise be glued onto its name, in its parent.
    const std::string dir = door_config.node_dir.str();
    if (door_is_directory(dir)) door_config.node_dir = with_final_separator(dir);
}

// A node above line 6 runs (BBS packages that number nodes by connection
// go past any count of lines a sysop expects), and the others list it all
// the same; the sysop is told, so that line 6 can be raised.
void warn_of_node_above_highest() {
    if (caller_info.node_number <= door_config.highest_node) return;
    door_startup_warning("\xFE Warning: node " + std::to_string(caller_info.node_number) +
                         " is above the highest node number, " + std::to_string(door_config.highest_node) +
                         ", on line 6 of '" + command_line.param(1) + "'.");
}

void check_node_directory() {
    const std::string dir = door_config.node_dir.str();
    // Found before the welcome question: an unreadable directory would make
    // every node file look absent, and the sweep would end the door later.
    if (const int e = door_directory_test(presence_file_name(caller_info.node_number))) {
        const std::size_t cut = dir.find_last_of("/\\");
        const std::string shown = cut == std::string::npos ? std::string(".") : dir.substr(0, cut + 1);
        door_startup_failure("\xFE ERROR: Unable to read node directory '" + shown + "' (" + std::strerror(e) + ")!");
    }
    session_state.node_dir_found = true;
}

namespace {
// The caller's name as the log shows it: another program's text, with its
// control bytes made harmless, so that a line stays one line.
std::string loggable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

bool& session_logged = app_records().session_logged;

void log_session_start() {
    const std::string line = serial_line_label.empty() ? std::string("the local console only") : serial_line_label;
    door_log("session start: caller '" + loggable(caller_info.user_name.str()) + "', " + line, ReportLevel::info);
    session_logged = true;
}

void log_session_end() {
    if (!session_logged) return;
    session_logged = false;
    const std::string alias = session_state.alias.empty() ? std::string()
                                                          : " (alias '" + loggable(session_state.alias.str()) + "')";
    door_log("session end: caller '" + loggable(caller_info.user_name.str()) + "'" + alias + ", " +
                 std::to_string(session_seconds() / 60) + " minutes, " + door_end_text(),
             ReportLevel::info);
}
}  // namespace

void welcome_screen() {
    write_screen_head();
    write_runs(welcome_text);
    do session_state.last_key = door_read_key();
    while (upper_case(session_state.last_key) != 'Y' && upper_case(session_state.last_key) != 'N');
    if (upper_case(session_state.last_key) == 'Y') {
        door_writeln("Yes");
        return;
    }
    door_writeln("No");
    farewell_screen();
}

void farewell_screen() {
    write_screen_head();
    write_runs(farewell_text);
    door_halt(0);
}

void door_exit_steps() {
    if (session_state.node_dir_found && door_fatal_error_code() != 0) write_runs(chat_stopped);
    // Without a node directory there is nothing to sweep, and a second
    // report would follow the start-up failure.
    log_session_end();
    if (session_state.node_dir_found) announce_leaving_chat();
    if (session_state.node_dir_found) node_files_sweep();
    write_runs(goodbye_lines);
}

void session_run() {
    door_set_break_check(false);
    read_door_settings();
    chat_log_open();
    session_state.conference_name = "General CHAT Area";
    runtime_state.door_name = "Gabblery";
    check_node_directory();
    presence_startup_checks();
    warn_of_node_above_highest();
    log_session_start();
    settle_caller_charset();
    welcome_screen();
    node_files_sweep();
    node_doing_install();
    sysop_broadcast_install();
    do alias_selection();
    while (session_state.alias.empty());
    main_menu();
}

}  // namespace app
