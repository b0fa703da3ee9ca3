// The door kit's face to the chat door: the caller record, the door's
// configuration, the runtime's own state, and the output and input
// operations. The three records are single global instances filled by
// door_init and living for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/counted_string.hpp"
#include "runtime/door_options.hpp"

namespace runtime {

enum class DropFileKind { gap, pcb, sf, rbbs, wc, tribbs, wwiv, door32 };

struct CallerInfo {
    String255 user_name;
    String255 user_alias;
    String255 user_location;
    bool ansi_enabled = true;
    std::int16_t security_level = 0;
    std::int32_t baud_rate = 0;  // 0: a local session
    std::int16_t minutes_allowed = 60;
    std::int16_t node_number = 1;
    std::int16_t com_port = 0;
};

// A remote session: the caller is reached over a line. A local one has no
// speed.
inline bool caller_is_remote(const CallerInfo& c) { return c.baud_rate != 0; }

struct DoorConfig {
    DropFileKind bbs_type = DropFileKind::gap;
    String255 drop_file_dir;
    // The drop file's own name in drop_file_dir when `--drop` named a file:
    // that file is read, whatever the format usually calls it.
    std::string drop_file_named;
    std::int32_t locked_baud = 0;
    std::int16_t highest_node = 0;
    String255 node_dir;
    std::uint16_t kick_level = 0;
    std::int16_t irq_override = 0;
    DoorOptions options;  // the option lines after line 9, and their environment forms
};

struct StartTime {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
};

enum class MultitaskerKind : std::uint16_t { none = 0, desqview = 1, windows = 2, os2 = 3, os2_warp = 4 };

struct RuntimeState {
    String255 door_name;
    StartTime start_time;
    std::int64_t start_ms = 0;  // the monotonic clock at start_time: spans are elapsed time
    bool status_help_shown = false;
    std::uint16_t saved_cursor_shape = 0xFFFF;
    MultitaskerKind multitasker = MultitaskerKind::none;
    bool sysop_chat_active = false;
    // The caller's last key was CR: a NUL or LF straight after it is the
    // rest of that Enter (a telnet client's CR NUL, a raw client's CR LF).
    bool caller_enter_open = false;
    // The last row of the caller's scrolling area; 0: the whole screen.
    std::int16_t caller_scroll_last = 0;
    // The caller's line is open, or the session is known to have none.
    bool caller_line_settled = false;
    // The caller's terminal takes UTF-8: CP437 goes to it, and comes from
    // it, translated (settled once, before the first screen).
    bool caller_utf8 = false;
};

extern CallerInfo& caller_info;
extern DoorConfig& door_config;
extern RuntimeState& runtime_state;

// The command line as the door was started, options left out: argv[1] is
// the configuration file name.
// The words are copied: the caller's argv may be freed (a test's, on its
// stack) while the door still reads them.
struct CommandLine {
    CommandLine() = default;
    CommandLine(int count, char** values, std::string drop = {}) : drop_path(std::move(drop)) {
        for (int i = 0; i < count; ++i) words.emplace_back(values[i]);
    }
    std::vector<std::string> words;  // words[0] stands in for the program's name
    std::string drop_path;           // --drop PATH; empty when not given
    // Parameter n (1-based), empty when absent.
    std::string param(int n) const;
    int param_count() const { return words.empty() ? 0 : static_cast<int>(words.size()) - 1; }
};
extern CommandLine& command_line;

// Start-up and shutdown of the door kit. door_console_open comes first:
// signal handlers and the local console (one that cannot be opened is a
// start-up failure); door_console_close is the last step of every ending.
void door_console_open();
void door_init(int argc, char** argv);
void door_shutdown();
void door_console_close();

// Door output: to the local console always, to the caller when remote.
void door_write(std::string_view s);
void door_writeln(std::string_view s);
void door_write_int(std::int16_t n);
void door_writeln_int(std::int16_t n);
void door_beep();
void door_set_color(std::int16_t fg, std::int16_t bg);
void door_clear_screen();
void door_goto_xy(std::int16_t x, std::int16_t y);
// Confines the caller's scrolling to rows 1 to `last` (0: the whole screen
// again), as the console's window confines the sysop's; ANSI callers only.
// The caller's cursor stays where the console's is. door_shutdown gives the
// caller the whole screen back.
void door_caller_scroll_area(std::int16_t last);
// Sends what was written so far to the caller's line and the console's
// terminal now, rather than at the next wait: a chat line from another node
// goes out before the file work that follows it.
void door_output_flush();
// While one lives, the caller's bytes of the door's writes meanwhile are
// gathered and sent as one, as long as the line takes them all without a
// wait; a write that it would not take so sends what was gathered, then
// goes as it would without one. So the line gets the same bytes, and
// nothing can see the console ahead of it. Only for a run of writes: no
// key is read while one lives.
struct DoorWriteBatch {
    DoorWriteBatch();
    ~DoorWriteBatch();
    DoorWriteBatch(const DoorWriteBatch&) = delete;
    DoorWriteBatch& operator=(const DoorWriteBatch&) = delete;
    bool outermost = false;
};
std::int16_t door_get_fg();
std::int16_t door_get_bg();
// The cursor's column and row (1-based) on the console, which an ANSI
// caller's screen follows.
std::int16_t door_where_x();
std::int16_t door_where_y();
std::string ansi_color_sequence(std::uint16_t attr);
void local_write(std::string_view s);
void remote_write(std::string_view s);

// Door input.
std::uint8_t door_read_key();
bool door_key_waiting();
// An edited line of at most `keep` characters (255 at most). Backspace (BS or
// DEL) erases on the screen too; once the line holds `keep` characters,
// further keys ring the bell instead of being echoed; a control byte is
// echoed as ".", as other nodes show it.
void door_read_line(String255& line, std::size_t keep = 255);
// Brings both screens up to date and sleeps until a key, a byte from the
// caller, a change in a watched directory, or `max_ms` (negative: no limit).
// For loops that poll between other work, such as chat mode's scans.
void door_idle_wait(int max_ms);
// For long passes that do not wait (a backlog of messages taken or posted):
// ends the door on a hang-up (lost carrier, SIGHUP, SIGTERM), looking at
// most every tenth of a second.
void door_check_hangup();

// The watchdog's state for one wait: door_read_key keeps one for each wait.
struct InputWatch {
    std::int32_t minute_mark = 0;  // session seconds
    std::int16_t expiry_count = 0;
    std::int32_t began = 0;    // session seconds when this wait began
    bool warn_reader = false;  // chat mode: warn before the inactivity limit
    bool warned = false;
    // Around the warning: a line being typed is taken off the screen and put
    // back below it, as around an arriving chat line.
    void (*before_warning)() = nullptr;
    void (*after_warning)() = nullptr;
};
// A wait for a key that also does other work between its passes (chat
// mode's scans), watched as door_read_key's waits are: door_watch_begin
// starts a wait (the carrier test, the status line, new minute periods);
// door_watched_wait acts on waiting sysop keys (each starts a new wait), is
// true when a key is waiting, and otherwise runs one watch step (the
// inactivity and time endings) and sleeps as door_idle_wait does.
void door_watch_begin(InputWatch& w);
bool door_watched_wait(InputWatch& w, int max_ms);

// Colour numbers of door_set_color.
namespace color {
inline constexpr std::int16_t black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, light_grey = 7,
                              dark_grey = 8, light_blue = 9, light_green = 10, light_cyan = 11, light_red = 12,
                              light_magenta = 13, yellow = 14, white = 15;
}

}  // namespace runtime
