// The caller's side for end-to-end tests: what a BBS caller's terminal
// shows of the door's line, and a launcher that hands the door its line as
// today's BBS packages do (a socket as standard input and output, an
// inherited socket handle, or a second pseudo-terminal named in the
// environment) while the sysop's console stays on the controlling terminal.
//
// The caller's terminal speaks one of two dialects, both showing CP437
// glyphs. ANSI-BBS: ESC [2J (and a form feed) clears and homes the cursor,
// and writing in column 80 wraps at once; libvterm is an xterm-like
// emulator, so the bytes are translated into what makes it show the same
// picture. xterm: libvterm as it is (ESC [2J leaves the cursor where it was,
// a form feed is a line feed, column 80 waits for the next character).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.hpp"

namespace e2e {

enum class Dialect { ansi_bbs, xterm };
std::string dialect_name(Dialect d);
void PrintTo(Dialect d, std::ostream* os);

// What the caller's terminal takes the door's bytes from 80h for: CP437
// glyphs, one byte each, or UTF-8 (a byte that is no part of a character
// shows as U+FFFD, as on a real one).
enum class Encoding { cp437, utf8 };

class CallerScreen {
public:
    explicit CallerScreen(Dialect dialect = Dialect::ansi_bbs) : dialect_(dialect) {}
    // The door's bytes, as the caller's terminal receives them.
    void feed(std::string_view bytes);
    const VirtualTerminal& view() const { return vt_; }
    const std::string& raw() const { return raw_; }
    // Set before the door's first byte arrives. `answers`: the terminal
    // answers a cursor-position request (ESC [6n) with ESC [row;colR.
    void set_terminal(Encoding encoding, bool answers) { encoding_ = encoding, answers_ = answers; }
    // What the terminal has answered since the last call.
    std::string take_answers() { return std::exchange(answers_out_, {}); }

private:
    void put(std::string_view translated);
    void put_glyph(std::string_view utf8);
    void take_utf8(unsigned char c);
    std::string sgr(std::string_view params);
    Dialect dialect_;
    Encoding encoding_ = Encoding::cp437;
    bool answers_ = false;
    std::string answers_out_;
    std::string character_;  // the first bytes of a UTF-8 character
    VirtualTerminal vt_;     // only its screen is used
    std::string raw_;
    std::string sequence_;  // an escape sequence being collected
    int fg_ = 7, bg_ = 0;
    bool bold_ = false, blink_ = false;
};

// One end of the caller's connection: a socket, a pseudo-terminal's master,
// or a TCP connection on the loopback (with TCP's own timing of small writes).
class CallerSide {
public:
    enum class Kind { socket, pty, tcp };
    // `telnet`: the caller is a telnet client; commands are taken out of
    // what it shows and kept in commands().
    CallerSide(Kind kind, bool telnet = false, Dialect dialect = Dialect::ansi_bbs);
    ~CallerSide();
    CallerSide(const CallerSide&) = delete;
    CallerSide& operator=(const CallerSide&) = delete;

    // The door's end: a socket descriptor, or the pseudo-terminal's path.
    int door_fd() const { return door_fd_; }
    const std::string& door_path() const { return door_path_; }
    // Closes this process's copy of the door's end of a socket, once the
    // door has its own. A pseudo-terminal's stays open: only closing the
    // master hangs the line up.
    void release_door_end();

    int fd() const { return fd_; }
    void send(std::string_view bytes);
    // Writes what the line takes now; how much that was.
    std::size_t send_some(std::string_view bytes);
    // Reads what is there without waiting.
    void drain();
    // A caller who stops reading: drain() takes nothing until resumed.
    void stop_reading(bool stop) { stopped_ = stop; }
    bool reading() const { return !stopped_; }
    // The caller goes away.
    void hang_up();
    bool open() const { return fd_ >= 0; }
    // The door's end has closed (the door ended or dropped the line).
    bool door_gone() const { return gone_; }
    // The terminal's character set and whether it answers cursor-position
    // requests; before the door's first byte is read.
    void set_terminal(Encoding encoding, bool answers) { screen_.set_terminal(encoding, answers); }
    const CallerScreen& screen() const { return screen_; }
    const VirtualTerminal& view() const { return screen_.view(); }
    const std::string& commands() const { return commands_; }
    // Every byte the door sent, telnet commands included.
    const std::string& wire() const { return wire_; }

private:
    void take(std::string_view bytes);
    bool telnet_;
    int fd_ = -1;
    int door_fd_ = -1;
    std::string door_path_;
    CallerScreen screen_;
    std::string commands_;
    std::string wire_;
    std::string partial_;  // an unfinished telnet command
    bool gone_ = false;
    bool stopped_ = false;
};

struct LineDoorOptions {
    std::vector<std::string> args;
    std::filesystem::path cwd;
    std::vector<std::pair<std::string, std::string>> env;
    bool only_env = false;                     // `env` alone, nothing of the test's own
    VirtualTerminal* console = nullptr;        // the controlling terminal and fd 2
    std::string controlling_tty;               // instead of the console's (a caller's pty)
    int stdio = -1;                            // fds 0 and 1; -1: the controlling terminal
    std::vector<std::pair<int, int>> inherit;  // {descriptor in the door, descriptor here}
};

class LineDoor {
public:
    LineDoor(LineDoorOptions options, std::vector<CallerSide*> callers);
    LineDoor(const LineDoor&) = delete;
    LineDoor& operator=(const LineDoor&) = delete;

    pid_t pid() const { return child_.pid(); }
    void kill(int sig) { child_.kill(sig); }
    // Reads every terminal and caller until done() holds.
    testing::AssertionResult wait_for(const std::function<bool()>& done, int timeout_ms = default_timeout_ms);
    ExitStatus wait_exit(int timeout_ms = default_timeout_ms);
    void settle(int ms = quiet_ms);
    bool running() { return child_.running(); }

private:
    void pump(int timeout_ms);
    VirtualTerminal* console_;
    std::vector<CallerSide*> callers_;
    DoorChild child_;  // last: SIGKILLed and reaped before the rest goes
};

// The sysop's rows 1 to 23 equal the caller's: characters and colours.
testing::AssertionResult same_rows(const VirtualTerminal& sysop, const VirtualTerminal& caller, int first = 1,
                                   int last = 23);

// A DOOR.SYS for a remote caller, `port` as the BBS writes it.
std::string remote_door_sys(std::string_view port, bool ansi = true, int node = 1);
// A DOOR32.SYS for a caller on node 1.
std::string door32_sys(int comm_type, int handle, bool ansi = true);

// The ways today's BBS packages hand a caller to a door, each wired with one
// setting in the environment of the door's command line.
enum class Wiring {
    stdio,                // DOOR.SYS "COM1:", GABBLERY_COM1=stdio, a socket pair as stdin and stdout
    stdio_no_colon,       // the same with "COM1"
    tty,                  // DOOR.SYS "COM1:", GABBLERY_COM1=<a pseudo-terminal standing in for a serial tty>
    door32_telnet,        // DOOR32.SYS comm type 2 with an inherited telnet socket
    door32_stdin,         // DOOR32.SYS comm type 2 with handle -1 and the caller on stdin
    local_stdio,          // DOOR.SYS "COM0:" with the caller on stdin, GABBLERY_LOCAL_LINE=stdio
    door32_local_stdio,   // DOOR32.SYS comm type 0 with the caller on stdin, GABBLERY_LOCAL_LINE=stdio
    door32_local_socket,  // DOOR32.SYS comm type 0 naming an inherited telnet socket, stdin on /dev/null
};
std::string wiring_name(Wiring w);
void PrintTo(Wiring w, std::ostream* os);
inline constexpr int door32_handle = 7;

// A door started for a remote caller wired one of those ways, its console
// on a terminal of its own.
struct WiredDoor {
    // `option_lines` go into door.cfg after line 9.
    explicit WiredDoor(Wiring w, bool ansi = true, std::vector<std::pair<std::string, std::string>> env = {},
                       int node = 1, const std::filesystem::path& node_dir = {}, Dialect dialect = Dialect::ansi_bbs,
                       const std::string& option_lines = {});
    DoorSite site;
    VirtualTerminal sysop;
    CallerSide caller;
    std::unique_ptr<LineDoor> door;
    // Until both the sysop's and the caller's screens show `text`.
    testing::AssertionResult both_show(std::string_view text);
    // The welcome question answered and the drop file's name taken as the
    // alias: the main menu.
    testing::AssertionResult to_main_menu();
    // The main menu, then chat mode.
    testing::AssertionResult to_chat_mode();
};

}  // namespace e2e
