// Chat mode. Between scans the loop sleeps in the door's idle wait, which a
// key, a byte from the caller or a new name in the node directory ends at
// once; the scan order and what the caller sees are those of a loop that
// never pauses. Messages that arrive while the caller types a line, reads a
// list or answers a prompt wait in their slots until the next scan. With
// live input the chat line is typed inside this loop (chat_line.hpp), so
// the scans go on while it is typed; menus and lists still hold them.
#include "app/chat_mode.hpp"

#include <cstdint>
#include <string>

#include "app/chat_commands.hpp"
#include "app/chat_line.hpp"
#include "app/conferences.hpp"
#include "app/history.hpp"
#include "app/message_files.hpp"
#include "app/online_lists.hpp"
#include "app/private_kick.hpp"
#include "app/public_line.hpp"
#include "app/rooms.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/sysop_attach.hpp"

namespace app {

using namespace runtime;

namespace {
// How chat mode learns of new messages, for as long as it runs, also when
// an ending unwinds it. A line ring shows its line at once. Where the
// node's bell works and the file system notifies every change, a ring
// starts a scan: of the slots the rings named, by name, or of every slot as
// the directory lists them for a ring that names none. Every chat_stray_look_ms a stat of the directory
// starts a listed scan if the directory changed since the last one: writers
// that cannot ring (another machine writing into a directory exported from
// this one, an older copy of the door) are still heard within seconds, as
// is a message whose ring was lost to a full queue, and an idle door costs
// one stat every few seconds. Elsewhere (another machine's writes on a
// network share raise nothing here) the door watches the directory and
// looks every chat_rescan_ms.
struct MessageWakeUps {
    bool rings_only = false;
    std::string presence = presence_file_name(caller_info.node_number);
    mutable long long stamp = -2;         // of the directory when the last listed scan began
    mutable std::int64_t stamp_look = 0;  // when the stamp was last compared
    MessageWakeUps() {
        const bool bell = door_bell_open(node_bell_name(std::to_string(caller_info.node_number))) == 0;
        rings_only = bell && door_directory_notifies(presence);
        if (!rings_only) door_watch_names(message_file_prefix(caller_info.node_number));
    }
    ~MessageWakeUps() {
        door_unwatch_directory();
        door_bell_close();
    }
    MessageWakeUps(const MessageWakeUps&) = delete;
    MessageWakeUps& operator=(const MessageWakeUps&) = delete;
    void collect() const {
        // The lines from rings reach the screen before any file is touched.
        if (show_rung_lines()) door_output_flush();
        const DoorBellRings rings = door_bell_rings();
        // Looked at first, so that a listed scan for another reason counts too.
        const bool stray = rings_only && stray_writes();
        if (!rings_only || rings.every_slot || stray) {
            collect_messages();
        } else if (!rings.slots.empty()) {
            collect_rung_messages(rings.slots);
        }
    }
    // Whether the directory changed since the last listed scan, looked at
    // once every chat_stray_look_ms; takes the new stamp when it did.
    bool stray_writes() const {
        const std::int64_t now = door_monotonic_ms();
        if (stamp != -2 && now >= stamp_look && now - stamp_look < chat_stray_look_ms) return false;
        stamp_look = now;
        const long long was = stamp;
        stamp = door_directory_stamp(presence);
        return stamp != was || stamp == -1;
    }
    int wait_ms() const { return rings_only ? chat_stray_look_ms : chat_rescan_ms; }
};

// While chat lines scroll, the caller's terminal scrolls the rows that the
// console's window does (1 to 23, above the status line), so both show the
// same rows; it gets its whole screen back when chat mode ends.
struct CallerScrollArea {
    CallerScrollArea() { door_caller_scroll_area(23); }
    ~CallerScrollArea() { door_caller_scroll_area(0); }
    CallerScrollArea(const CallerScrollArea&) = delete;
    CallerScrollArea& operator=(const CallerScrollArea&) = delete;
};

// Each entry: white bracket, yellow key, white "]", yellow rest, white comma.
// clang-format off
constexpr Run command_menu[] = {
    {color::dark_grey, rule(78), line_end},
    {color::white, " ["}, {color::yellow, "S"}, {color::white, "]"}, {color::yellow, "end Private Msg"},
    {color::white, ",  "},
    {color::white, "["}, {color::yellow, "L"}, {color::white, "]"}, {color::yellow, "ist Users"},
    {color::white, ",  "},
    {color::white, " ["}, {color::yellow, "C"}, {color::white, "]"}, {color::yellow, "hange Conference"},
    {color::white, ",  "},
    {color::white, "["}, {color::yellow, "Q"}, {color::white, "]"}, {color::yellow, "uit"},
    {color::white, ",  "},
    {color::white, "["}, {color::yellow, "?"}, {color::white, "]"}, {color::yellow, " Help ", line_end},
};
constexpr Run command_menu_kick[] = {
    {color::white, " ["}, {color::yellow, "K"}, {color::white, "]"}, {color::yellow, "ick user Off ("},
    {color::white, "SysOp Only"},
    {color::yellow, ")  ", line_end},
};
// clang-format on
constexpr Run command_prompt[] = {
    {color::dark_grey, rule(67)},
    {color::white, " Choice >"},
};

constexpr Run help_text[] = {
    {color::yellow, "Chat Mode Help!", line_end},
    {color::yellow, rule(15), line_end},
    blank_line,
    {color::white, " [S]end Private Messages - Send a PRIVATE message to ONLY one user ", line_end},
    {color::white, "                           who is using Gabblery.", line_end},
    {color::white, " [L]ist Users            - List ALL users who are currently using", line_end},
    {color::white, "                           Gabblery. ", line_end},
    {color::white, " [Q]uit                  - Quit / Exit the Chat Mode and return to the. ", line_end},
    {color::white, "                           Main Menu", line_end},
    {color::white, " [?] Help                - This Screen  ", line_end},
};
constexpr Run help_text_end[] = {
    blank_line,
    {color::yellow, "All messages / entries or OTHER than /command will be reguarded as", line_end},
    {color::yellow, "a message and will be sent once ENTER is pressed! ", line_end},
    blank_line,
    blank_line,
    {color::white, " \xC4 "},
    {color::yellow, "Forced Pause "},
    {color::white, "\xC4 Press any other key to continue \xC4 "},
};
}  // namespace

void chat_mode() {
    session_state.chat_quit_requested = false;
    door_set_activity("chat mode");
    const MessageWakeUps wake_ups;
    const CallerScrollArea scroll_area;
    // Marked before anything is drawn: a caller who sees the banner hears
    // every notice from then on.
    chat_mode_entered();
    show_chat_banner();
    publish_own_room();
    show_room_header();
    history_show();
    announce_to_conference(session_state.alias.str() + " has just entered CHAT Mode ... ");
    // The caller who only reads is watched too: time limit, inactivity, carrier.
    InputWatch key_watch;
    key_watch.warn_reader = true;
    key_watch.before_warning = live_line_take_off;
    key_watch.after_warning = live_line_put_back;
    door_watch_begin(key_watch);
    const bool live = door_config.options.live_input;
    live_line_reset();
    while (!session_state.chat_quit_requested) {
        wake_ups.collect();
        live_line_put_back();
        if (!door_watched_wait(key_watch, wake_ups.wait_ms())) continue;
        const std::uint8_t key = door_read_key();
        if (live && live_line_open())
            live_line_key(key);
        else if (key == '/')
            chat_command_menu();
        else if (live && key != '\r' && key != '\b' && key != 0x7F)
            live_line_key(key);
        else if (!live && key != '\r')
            type_chat_message(key);
        door_watch_begin(key_watch);
    }
    live_line_reset();
    session_state.chat_quit_requested = false;
    chat_mode_left_to_menu();
}

void show_chat_banner() {
    door_clear_screen();
    write_captioned_logo(
        {"  You have entered Chat Mode !", "  Type /? at the prompt for Help. ", "  Type / for Menu Options. "});
    write_runs({{color::yellow, ""}});  // the chat lines that follow
}

void type_chat_message(std::uint8_t first_key) {
    const std::string first(1, static_cast<char>(first_key));
    // The key that began the line, then the rest as typed.
    write_chat_prompt(std::string(1, static_cast<char>(caller_key_shown(first_key))));
    String255 rest;
    door_read_line(rest, String255::capacity - first.size());
    if (!rest.empty()) post_public_line(String255(first + rest.str()));
}

namespace {
void back_from_dialog(DialogEnd closing) {
    if (closing.empty()) {
        door_writeln("");
        return;
    }
    // The recipient screen goes: the chat screen comes back with the
    // dialog's last words under it.
    show_chat_banner();
    write_runs(closing);
    write_runs({{color::yellow, ""}});
}
}  // namespace

void chat_command_menu() {
    write_runs(command_menu);
    write_option_entries();
    if (caller_may_kick()) write_runs(command_menu_kick);
    write_runs(command_prompt);
    const std::uint8_t key = upper_case(door_read_key());
    if (DialogEnd back; option_entry(key, back)) {
        if (key == 'R') back_from_dialog(back);
        return;
    }
    switch (key) {
    case 'S': back_from_dialog(ask_private_recipient()); break;
    case 'L':
        list_all_users();
        door_writeln("");
        door_writeln("");
        break;
    case 'K': back_from_dialog(caller_may_kick() ? ask_kick_target() : DialogEnd{}); break;
    case 'Q': session_state.chat_quit_requested = true; break;
    case 'C':
        if (rooms_on()) {
            change_room();
            break;
        }
        // Said, so that what the caller types next is not taken for a
        // conference's name and posted.
        door_writeln("");
        write_runs({{color::light_red, "There is only one conference here: "},
                    {color::white, session_state.conference_name.str(), line_end}});
        break;
    case '?':
        chat_help();
        door_writeln("");
        break;
    default: door_writeln(""); break;
    }
}

void chat_help() {
    door_clear_screen();
    write_runs(help_text);
    write_option_help();
    write_runs(help_text_end);
    door_read_key();
    show_chat_banner();
}

}  // namespace app
