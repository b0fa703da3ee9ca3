// End-to-end harness: the real door runs on pseudo-terminals whose output is
// read through libvterm, so tests see what a person at that terminal sees
// (text, colours, cursor), plus the raw bytes and the terminal mode.
//
// A door can have several terminals (the sysop's console, the caller's
// line); DoorProcess keeps every attached one drained so the door never
// blocks on a full pty while a test waits on another.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../door_sys.hpp"
#include "../temp_dir.hpp"

struct VTerm;
struct VTermScreen;

namespace e2e {

// Generous: the tests also run under AddressSanitizer.
inline constexpr int default_timeout_ms = 10000;
// How long a terminal must stay silent before "nothing happened" is believed.
inline constexpr int quiet_ms = 300;

struct CellInfo {
    std::string glyph;  // UTF-8; a blank for an empty cell
    // PC colour numbers 0-15 (14 yellow, 11 light cyan), converted from the
    // terminal's ANSI palette; the default colours read as 7 and 0.
    int fg = 7;
    int bg = 0;
    bool fg_default = true;
    bool bg_default = true;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

struct CursorInfo {
    int col = 1;  // 1-based
    int row = 1;  // 1-based
    bool visible = true;
};

class VirtualTerminal {
public:
    explicit VirtualTerminal(int cols = 80, int rows = 25);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    int master_fd() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }

    // Waits up to timeout_ms for output, then feeds all that is available
    // into the emulator. Returns the number of bytes read.
    size_t pump(int timeout_ms);
    // Feeds bytes already read from the master (used by multi-terminal pumps).
    void feed(std::string_view bytes);
    // Reads what is available without waiting; returns the bytes read.
    size_t drain();

    testing::AssertionResult wait_for(const std::function<bool()>& done, int timeout_ms = default_timeout_ms);
    testing::AssertionResult wait_for(std::string_view text, int timeout_ms = default_timeout_ms);

    std::string row_text(int row, bool trim = true) const;  // 1-based
    bool contains(std::string_view text) const;
    int find_row(std::string_view text) const;  // first row holding text, 0 if none
    CellInfo cell(int col, int row) const;      // 1-based
    CursorInfo cursor() const;
    int bells() const { return bells_; }
    // Lines pushed off the top of the whole screen since start.
    int scrolled_lines() const { return scrolled_; }
    const std::string& raw() const { return raw_; }

    void send(std::string_view bytes);
    // A new window size, as a terminal window resized: SIGWINCH for its programs.
    void resize(int cols, int rows);
    struct termios termios() const;
    void set_termios(const struct termios& t);

    // Rows as text; with attrs each row is followed by its fg and bg PC
    // colour numbers as hex digits (blank where default).
    std::string dump(bool attrs = false) const;

private:
    friend struct VtCallbacks;
    int cols_;
    int rows_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never reads EIO between doors
    std::string slave_path_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
    std::string unfinished_;  // the first bytes of a character, until the rest comes
    bool cursor_visible_ = true;
    int bells_ = 0;
    int scrolled_ = 0;
};

struct ExitStatus {
    bool finished = false;  // false: still running when the wait timed out
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string describe() const;
};

// True when the door ended normally with `code`; the message holds how it did end.
testing::AssertionResult exited_with(const ExitStatus& s, int code);

// /dev/null, open while the test starts a door whose standard input and
// output lead nowhere (as a setup's `stdio`).
struct DevNull {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    DevNull() = default;
    ~DevNull() {
        if (fd >= 0) ::close(fd);
    }
    DevNull(const DevNull&) = delete;
    DevNull& operator=(const DevNull&) = delete;
};

// How the door process is started: command line, directory, environment
// and the descriptors it is handed.
struct ChildSetup {
    std::vector<std::string> args;                         // after argv[0]
    std::filesystem::path cwd;                             // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env;  // in place of ours; our GABBLERY_* are dropped
    bool only_env = false;                                 // `env` alone, as some BBS packages start doors
    // Opened in the door's new session as fd 2, and as fds 0 and 1 unless
    // `stdio` is given.
    std::string tty = "/dev/null";
    bool controlling = false;                  // `tty` becomes the controlling terminal
    int stdio = -1;                            // fds 0 and 1 instead of `tty`
    std::vector<std::pair<int, int>> inherit;  // {descriptor in the door, descriptor here}
};

// The door process itself, whatever its terminals: start, status, signals,
// and the waits that pump the caller's descriptors meanwhile. `pump(ms)`
// waits up to ms for output (see poll) and reads it; pump(0) reads what is there.
class DoorChild {
public:
    using Pump = std::function<void(int timeout_ms)>;
    // Throws when the door cannot be started.
    explicit DoorChild(const ChildSetup& setup);
    ~DoorChild();  // SIGKILLs and reaps a door still running
    DoorChild(const DoorChild&) = delete;
    DoorChild& operator=(const DoorChild&) = delete;

    pid_t pid() const { return pid_; }
    bool running() { return !reap(false); }
    void kill(int sig);
    const ExitStatus& status() const { return status_; }
    // Waits up to timeout_ms until one of fds is readable or the door ends.
    void poll(const std::vector<int>& fds, int timeout_ms);

    enum class Waited { done, ended, timed_out };
    // Pumps until done() holds, the door ends without it, or time is up.
    Waited wait_for(const std::function<bool()>& done, int timeout_ms, const Pump& pump);
    // Pumps until the door has ended and its last output is read.
    ExitStatus wait_exit(int timeout_ms, const Pump& pump);
    // Pumps for ms milliseconds.
    static void settle(int ms, const Pump& pump);

private:
    bool reap(bool block);
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    ExitStatus status_;
};

struct DoorOptions {
    std::vector<std::string> args;                         // after argv[0]
    std::filesystem::path cwd;                             // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env;  // in place of ours; our GABBLERY_* are dropped
    // The controlling terminal, also fd 0, 1 and 2. nullptr: stdio is
    // /dev/null and the door has no controlling terminal.
    VirtualTerminal* tty = nullptr;
    // Further terminals the door opens by name (GABBLERY_CONSOLE, GABBLERY_COMn);
    // they are only drained here, naming them in env is the test's job.
    std::vector<VirtualTerminal*> others;
};

class DoorProcess {
public:
    explicit DoorProcess(DoorOptions options);
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t pid() const { return child_.pid(); }
    bool running() { return child_.running(); }
    void kill(int sig) { child_.kill(sig); }
    // Pumps every terminal until the door has ended and its output is read.
    ExitStatus wait_exit(int timeout_ms = default_timeout_ms);
    // Pumps every terminal until done() holds; gives up early, with the exit
    // status in the message, when the door ends without it holding.
    testing::AssertionResult wait_for(VirtualTerminal& term, const std::function<bool()>& done,
                                      int timeout_ms = default_timeout_ms);
    testing::AssertionResult wait_for(VirtualTerminal& term, std::string_view text,
                                      int timeout_ms = default_timeout_ms);
    // Pumps every terminal for ms milliseconds (to let a door show that it
    // does nothing).
    void settle(int ms = quiet_ms);

private:
    void pump_all(int timeout_ms);
    std::vector<VirtualTerminal*> terms_;
    DoorChild child_;  // last: SIGKILLed and reaped before the rest goes
};

// Compares the settings a shell relies on: flags, control characters, speed.
testing::AssertionResult same_mode(const struct termios& before, const struct termios& after);

// Writes exactly these bytes (no line-end translation).
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// SHELL for the doors a test starts while this lives: they copy the test's
// environment, and a second SHELL added to the door's own would not win over
// the first.
struct ShellSetting {
    std::optional<std::string> old;
    explicit ShellSetting(const std::string& path);
    ~ShellSetting();
    ShellSetting(const ShellSetting&) = delete;
    ShellSetting& operator=(const ShellSetting&) = delete;
};

// The door's configuration file. The node directory is a prefix of node-file
// names, so it keeps its final "/".
struct DoorConfig {
    std::string bbs_type = "GAP";
    std::string drop_dir;
    std::string node_dir;
    std::string highest_node = "3";
    std::string kick_level = "100";
    std::string option_lines;  // after line 9, each with its line end
    std::string bytes() const;
};

// A working directory with a configuration, a drop-file directory and a node
// directory: the common start of a door test.
struct DoorSite {
    TempDir dir;
    std::filesystem::path config;    // dir/door.cfg
    std::filesystem::path drop_dir;  // dir/drop/
    std::filesystem::path node_dir;  // dir/nodes/
    DoorSite();
    // Rewrites the configuration (the defaults point at the directories above).
    void write_config(const DoorConfig& c) const;
    DoorConfig default_config() const;
    // The door started on `tty` with this site's configuration, in its directory.
    DoorOptions options(VirtualTerminal& tty) const;
};

// Every non-blank cell of the row has these colours, and there is one.
testing::AssertionResult text_in_colour(const VirtualTerminal& t, int row, int fg, int bg = 0);
// Every cell of the row, blanks included, has this background.
testing::AssertionResult background_is(const VirtualTerminal& t, int row, int bg);
// Appends one code point as UTF-8.
void append_utf8(std::string& out, uint32_t c);
// The number of characters (code points) in a UTF-8 string.
size_t length(std::string_view utf8);

// Repeats a UTF-8 string.
std::string repeat(std::string_view s, int n);

// Text of the door's screens that several tests look for.
inline const std::string rule = repeat("\u2500", 70);
inline constexpr std::string_view title = "     Gabblery v0.01";
inline constexpr std::string_view question = " Do you wish to continue ?";
inline constexpr std::string_view returning = "Returning you to the BBS ...";
inline constexpr std::string_view bullet = "\u25A0";  // CP437 FEh

}  // namespace e2e
