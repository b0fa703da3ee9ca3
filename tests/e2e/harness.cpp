// Pseudo-terminals read through libvterm, and the door process around them.
#include "harness.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a door program under test on pseudo-terminals and turns what it writes into a screen the
// tests can query. Bytes go from a pty master through drain and feed into libvterm, and cell,
// row_text, cursor and dump read the resulting screen back. DoorChild forks and execs the program,
// reaps it and offers waits that call a pump between checks. DoorProcess supplies that pump,
// polling the attached masters together with the child's end and then draining each terminal. The
// rest builds configuration and drop files on disk and compares colours and terminal modes for
// assertions.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". The cast drops fractions,
// so a deadline 0.4 ms away already reads as 0 and counts as reached.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads errno when called, so it has to come directly after the failing call, before anything else
// can change it.
[[noreturn]] void fail_errno(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void set_cloexec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) fail_errno("fcntl");
}

// The PC colour number (0-15, as in a text attribute) of a terminal colour.
// The ANSI palette orders red, green, blue where the PC orders blue, green,
// red, so bits 0 and 2 swap: ANSI 11 (SGR 93) is the PC's yellow, 14.
// -1 for colours no PC attribute produces (RGB, 256-colour indices).
int pc_colour(const VTermColor& c, int default_colour, bool is_default) {
    // The caller decides what a default colour is, since the same VTermColor is judged differently
    // as foreground and as background. This test comes first so that a default colour never falls
    // through to the index check.
    if (is_default) return default_colour;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -1;
    int ansi = c.indexed.idx;
    // Mask 0x0A keeps bits 1 and 3 in place, and the two shifts exchange bits 0 and 2. ANSI 1
    // (red) becomes 4, ANSI 4 (blue) becomes 1, and ANSI 2 (green) stays 2.
    return (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

// Prints '?' for the -1 that pc_colour returns, so a dump still shows that a colour outside the 16
// was set there.
char hex_digit(int v) { return v >= 0 && v < 16 ? "0123456789ABCDEF"[v] : '?'; }

}  // namespace

// The lead byte carries the top bits and each following byte six more behind a 10 prefix. U+2500
// takes the three-byte branch: 0xE0|2, 0x80|0x14, 0x80|0 gives E2 94 80.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---------------------------------------------------------------- terminal

struct VtCallbacks {
    // Cursor visibility is recorded here because cursor() can ask the libvterm state for the
    // position but takes visibility from this flag. Other properties are accepted and ignored.
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<VirtualTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean != 0;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<VirtualTerminal*>(user)->bells_;
        return 1;
    }
    // The line's cells are not kept: only the count is, so scrolled-off text can be found in raw()
    // but no longer on the screen.
    static int sb_pushline(int, const VTermScreenCell*, void* user) {
        ++static_cast<VirtualTerminal*>(user)->scrolled_;
        return 1;
    }
    // Answers to terminal queries (cursor position, device attributes) go
    // back to the door, as a real terminal's would.
    static void output(const char* s, size_t len, void* user) {
        auto* t = static_cast<VirtualTerminal*>(user);
        // Runs inside vterm_input_write, so during feed. The master is non-blocking and a write
        // may take just part of the answer, hence the loop. Any failure but EINTR, a full pty
        // included, drops the rest instead of waiting in the middle of a feed.
        while (len > 0) {
            ssize_t n = ::write(t->master_, s, len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            s += n;
            len -= static_cast<size_t>(n);
        }
    }
};

namespace {
// The entries are positional and must follow the member order of VTermScreenCallbacks; nullptr
// leaves an event unhandled. libvterm keeps the pointer, so the table has static lifetime.
const VTermScreenCallbacks screen_callbacks = {
    nullptr,                   // damage
    nullptr,                   // moverect
    nullptr,                   // movecursor
    VtCallbacks::settermprop,  //
    VtCallbacks::bell,         //
    nullptr,                   // resize
    VtCallbacks::sb_pushline,  //
    nullptr,                   // sb_popline
};
}  // namespace

VirtualTerminal::VirtualTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, &ws) < 0) fail_errno("openpty");
    slave_path_ = name;
    // Neither end may survive an exec in a child process: a leaked copy would keep the line open
    // after this object has closed its own.
    set_cloexec(master_);
    set_cloexec(slave_);
    int fl = fcntl(master_, F_GETFL);
    // drain reads until the kernel says EAGAIN. On a blocking master its last read would hang as
    // soon as the door fell silent.
    if (fl < 0 || fcntl(master_, F_SETFL, fl | O_NONBLOCK) < 0) fail_errno("fcntl");

    // libvterm takes rows before columns, the reverse of this class's own order.
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, VtCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    // The screen has to be reset before its first use. The callbacks are already installed, so
    // property changes made by the reset reach them.
    vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
    // Frees the screen as well, which belongs to the VTerm and must not be freed separately.
    if (vt_) vterm_free(vt_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void VirtualTerminal::resize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The kernel's size changes first; if that fails, the exception leaves the emulator and
    // cols_/rows_ at the old size, still agreeing with each other.
    if (ioctl(master_, TIOCSWINSZ, &ws) < 0) fail_errno("TIOCSWINSZ");
    vterm_set_size(vt_, rows, cols);
    cols_ = cols;
    rows_ = rows;
}

namespace {
// How much of s ends on a whole UTF-8 character.
size_t whole_utf8(std::string_view s) {
    // Steps back over at most three continuation bytes to reach the last lead byte. For 'a' E2 96,
    // lead stops at 2, so c is E2 and needs 3 bytes; 2 are there, and the result is 1: just the
    // 'a' is whole.
    size_t lead = s.size();
    while (lead > 0 && s.size() - lead < 3 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
    // Nothing but continuation bytes: no lead byte can still complete them, so they are passed on
    // rather than held back.
    if (lead == 0) return s.size();
    const auto c = static_cast<unsigned char>(s[lead - 1]);
    // ASCII and a stray continuation byte count as needing 1, so neither is ever held for more
    // input.
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return s.size() - (lead - 1) < need ? lead - 1 : s.size();
}
}  // namespace

void VirtualTerminal::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    // raw_ gets the bytes as they arrive, so it may already hold the start of a character that the
    // screen does not show yet.
    raw_.append(bytes);
    // libvterm 0.1 garbles a character split between two writes when text
    // comes before it in the first: a pty can split a screen anywhere, so
    // the start of a character waits here for its rest.
    unfinished_.append(bytes);
    const size_t whole = whole_utf8(unfinished_);
    if (whole != 0) vterm_input_write(vt_, unfinished_.data(), whole);
    // What stays is at most the first three bytes of one character; the next feed appends to them.
    unfinished_.erase(0, whole);
}

size_t VirtualTerminal::drain() {
    size_t total = 0;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            feed({buf, static_cast<size_t>(n)});
            total += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return total;  // EAGAIN: nothing more for now
    }
}

// A timeout or an interrupting signal is no error: drain then finds whatever is there, perhaps
// nothing, and returns 0. Callers must check their condition again instead of relying on the full
// wait.
size_t VirtualTerminal::pump(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno != EINTR) fail_errno("poll");
    return drain();
}

testing::AssertionResult VirtualTerminal::wait_for(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Output already waiting is read before the first check, so a timeout of 0 still tests the
    // current screen. Later, done() is tested after each pump and before the clock, so output
    // arriving at the last moment counts.
    drain();
    while (!done()) {
        int left = remaining_ms(deadline);
        if (left == 0) {
            return testing::AssertionFailure() << "not seen within " << timeout_ms << " ms; screen:\n" << dump();
        }
        pump(left);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult VirtualTerminal::wait_for(std::string_view text, int timeout_ms) {
    std::string want(text);
    // The search goes row by row, so a text that wraps onto the next row is not found.
    auto r = wait_for([&] { return contains(want); }, timeout_ms);
    if (!r) return testing::AssertionFailure() << "\"" << want << "\" " << r.message();
    return r;
}

CellInfo VirtualTerminal::cell(int col, int row) const {
    CellInfo info;
    // Outside the screen the glyph is empty, not a blank, which lets a caller tell the two apart;
    // the colours stay at their defaults.
    if (col < 1 || col > cols_ || row < 1 || row > rows_) {
        info.glyph = "";
        return info;
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // 0 marks a cell never written to, and -1 the right half of a double-width character. Both
    // become one space, so row_text gets something for each column.
    if (c.chars[0] == 0 || c.chars[0] == static_cast<uint32_t>(-1)) {
        info.glyph = " ";
    } else {
        // A cell can hold a base character followed by combining ones; all go into the one glyph.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(info.glyph, c.chars[i]);
    }
    info.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    info.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    // The colours are those set by the program, not swapped for reverse video; a test that cares
    // must look at `reverse` too.
    info.fg = pc_colour(c.fg, 7, info.fg_default);
    info.bg = pc_colour(c.bg, 0, info.bg_default);
    info.bold = c.attrs.bold != 0;
    info.blink = c.attrs.blink != 0;
    info.reverse = c.attrs.reverse != 0;
    return info;
}

std::string VirtualTerminal::row_text(int row, bool trim) const {
    std::string out;
    // Joins glyphs, not bytes: with box-drawing characters a byte offset in the result is not a
    // column number.
    for (int col = 1; col <= cols_; ++col) out += cell(col, row).glyph;
    if (trim) {
        size_t end = out.find_last_not_of(' ');
        // A row of blanks alone has no last non-space and becomes an empty string.
        out.erase(end == std::string::npos ? 0 : end + 1);
    }
    return out;
}

bool VirtualTerminal::contains(std::string_view text) const { return find_row(text) != 0; }

// Rows are searched untrimmed, so a text that ends in spaces can match too.
int VirtualTerminal::find_row(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row, false).find(text) != std::string::npos) return row;
    return 0;
}

CursorInfo VirtualTerminal::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    // libvterm counts from 0, the tests from 1.
    return CursorInfo{pos.col + 1, pos.row + 1, cursor_visible_};
}

void VirtualTerminal::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // The pty's input queue is full. The wait for room is short so that drain gets its turn
        // regularly; a door blocked on its own output would otherwise never read this input.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            drain();  // a door that echoes must not stall our write
            continue;
        }
        if (n < 0) fail_errno("write to pty");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

struct termios VirtualTerminal::termios() const {
    struct termios t {};
    // On Linux, asking the master returns the settings of the slave side, so this is the mode the
    // door has set.
    if (tcgetattr(master_, &t) < 0) fail_errno("tcgetattr");
    return t;
}

void VirtualTerminal::set_termios(const struct termios& t) {
    if (tcsetattr(slave_, TCSANOW, &t) < 0) fail_errno("tcsetattr");
}

std::string VirtualTerminal::dump(bool attrs) const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", row);
        out += num;
        out += row_text(row, false);
        out += "|\n";
        if (!attrs) continue;
        std::string fg = "  fg", bg = "  bg";
        for (int col = 1; col <= cols_; ++col) {
            CellInfo c = cell(col, row);
            fg += c.fg_default ? ' ' : hex_digit(c.fg);
            bg += c.bg_default ? ' ' : hex_digit(c.bg);
        }
        out += fg + "\n" + bg + "\n";
    }
    CursorInfo c = cursor();
    out += "cursor col " + std::to_string(c.col) + " row " + std::to_string(c.row) +
           (c.visible ? " visible" : " hidden") + "\n";
    return out;
}

// ---------------------------------------------------------------- process

std::string ExitStatus::describe() const {
    // The order matters: `exited` and `code` mean something only once `finished` is set, and
    // `signal` only when the process did not exit by itself.
    if (!finished) return "still running";
    if (exited) return "exit status " + std::to_string(code);
    return std::string("killed by signal ") + strsignal(signal);
}

testing::AssertionResult exited_with(const ExitStatus& s, int code) {
    if (s.finished && s.exited && s.code == code) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected exit status " << code << ", got " << s.describe();
}

// ---------------------------------------------------------------- process

DoorChild::DoorChild(const ChildSetup& setup) {
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argv_s{GABBLERY_BINARY};
    argv_s.insert(argv_s.end(), setup.args.begin(), setup.args.end());
    // The test's own environment, less any GABBLERY_* setting and less every
    // name the setup gives: of a name twice in an environment the first one
    // wins, so a setting added after an inherited one would be ignored.
    auto given = [&](std::string_view name) {
        return std::any_of(setup.env.begin(), setup.env.end(), [&](const auto& kv) { return kv.first == name; });
    };
    std::vector<std::string> env_s;
    for (char** e = environ; *e && !setup.only_env; ++e) {
        const std::string_view entry(*e);
        // An entry without '=' gives npos, and substr then takes the whole entry as the name.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (!given(name) && !name.starts_with("GABBLERY_") && name != "TERM") env_s.emplace_back(entry);
    }
    // The inherited TERM was left out above, so the door sees the same value whatever terminal the
    // tests run in. With only_env even this default is withheld.
    if (!given("TERM") && !setup.only_env) env_s.emplace_back("TERM=xterm");
    for (const auto& [k, v] : setup.env) env_s.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    // The pointers refer into argv_s and env_s, which must not change from here on: growing a
    // vector would move its strings.
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string cwd = setup.cwd.string();
    // Sized before the fork, because the child fills it in and must not allocate.
    std::vector<std::pair<int, int>> staged(setup.inherit.size());

    // Tells the parent why exec failed; closes unread on success.
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0) fail_errno("pipe2");

    pid_ = fork();
    if (pid_ < 0) fail_errno("fork");
    if (pid_ == 0) {
        // Above every descriptor the door is handed, so none overwrites it.
        int to_parent = fcntl(report[1], F_DUPFD_CLOEXEC, 100);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        auto die = [&](int err) {
            ssize_t ignored = ::write(to_parent, &err, sizeof err);
            (void)ignored;
            _exit(127);
        };
        if (to_parent < 0) _exit(127);
        sigset_t none;
        // A blocked-signal mask and ignored signals both outlive execve, so the door would inherit
        // them from the test runner. The loop below puts the dispositions back to default.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGTTOU, SIGTTIN}) signal(sig, SIG_DFL);
        // A session leader without a terminal is what TIOCSCTTY requires. It also makes the
        // child's pid its process group id, which the destructor uses to kill the group.
        if (setsid() < 0) die(errno);
        int tty = ::open(setup.tty.c_str(), O_RDWR);
        if (tty < 0) die(errno);
        if (setup.controlling && ioctl(tty, TIOCSCTTY, 0) < 0) die(errno);
        // Sources are staged above every target first, so no target
        // overwrites a source still to be placed.
        for (size_t i = 0; i < setup.inherit.size(); ++i) {
            // With {3, 7} and {7, 3}, copying 7 straight onto 3 would destroy the source of the
            // second pair. Copies at 100 and above keep both until they are placed.
            staged[i] = {setup.inherit[i].first, fcntl(setup.inherit[i].second, F_DUPFD, 100)};
            if (staged[i].second < 0) die(errno);
        }
        int stdio = setup.stdio >= 0 ? fcntl(setup.stdio, F_DUPFD, 100) : tty;
        // Standard error stays on the tty even when `stdio` leads elsewhere.
        if (stdio < 0 || dup2(stdio, 0) < 0 || dup2(stdio, 1) < 0 || dup2(tty, 2) < 0) die(errno);
        // No descriptor of the test leaks into the door: a stray pty master
        // would keep a line open that a test means to hang up.
        syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        // Comes after close_range because dup2 clears close-on-exec on its target: these
        // descriptors survive the exec while the staged copies close. Staging also covers a pair
        // with equal numbers, where dup2 onto itself would leave the flag set.
        for (auto [target, source] : staged)
            if (dup2(source, target) < 0) die(errno);
        // Happens after the tty is opened, so a relative tty path is resolved from the test's
        // directory, but a relative program path from the new one.
        if (!cwd.empty() && chdir(cwd.c_str()) < 0) die(errno);
        execve(argv[0], argv.data(), envp.data());
        die(errno);
    }
    ::close(report[1]);
    // A kernel without this call gives -1, and poll then falls back to short waits.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ >= 0) set_cloexec(pidfd_);
    int err = 0;
    ssize_t n;
    // Blocks until the child has either exec'd or failed. The parent's own write end had to be
    // closed first, or end of file would never come.
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A whole int is the child's errno. End of file gives 0 and means the pipe closed without a
    // report.
    if (n == static_cast<ssize_t>(sizeof err)) {
        // The destructor does not run for an object whose constructor throws, so the child and the
        // pidfd are cleaned up here.
        reap(true);
        if (pidfd_ >= 0) ::close(pidfd_);
        throw std::runtime_error(std::string("cannot start ") + GABBLERY_BINARY + ": " + std::strerror(err));
    }
}

DoorChild::~DoorChild() {
    // After reaping, the kernel may give the pid to another process, so no signal is sent then.
    if (!reaped_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);  // the door's session, shells it started included
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

// The one place that collects the child and fills status_. Once it has succeeded, later calls
// return true without another waitpid, so callers may ask as often as they like. With block false,
// a door still running gives false and leaves status_ alone.
bool DoorChild::reap(bool block) {
    if (reaped_) return true;
    int st = 0;
    pid_t r;
    do r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    reaped_ = true;
    status_.finished = true;
    status_.exited = WIFEXITED(st);
    // Exactly one of the two carries news: a normal exit leaves signal at 0, a death by signal
    // leaves code at -1.
    status_.code = status_.exited ? WEXITSTATUS(st) : -1;
    status_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return true;
}

void DoorChild::kill(int sig) {
    // Goes to the door process alone, not to its group, and does nothing once it is reaped.
    if (!reaped_) ::kill(pid_, sig);
}

void DoorChild::poll(const std::vector<int>& fds, int timeout_ms) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    // A pidfd becomes readable when its process ends and stays so. After reaping it is left out,
    // or each later poll would return at once.
    if (pidfd_ >= 0 && !reaped_) p.push_back({pidfd_, POLLIN, 0});
    // Without a pidfd the child's end is noticed at the next short wake-up.
    int wait = pidfd_ >= 0 || reaped_ ? timeout_ms : std::min(timeout_ms, 20);
    if (::poll(p.data(), p.size(), wait) < 0 && errno != EINTR) fail_errno("poll");
}

DoorChild::Waited DoorChild::wait_for(const std::function<bool()>& done, int timeout_ms, const Pump& pump) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pump(0);
    while (!done()) {
        // running() also reaps. The door may have written its last output between the previous
        // pump and this check, so one more read and test come before it is reported as ended.
        if (!running()) {
            pump(0);
            return done() ? Waited::done : Waited::ended;
        }
        int left = remaining_ms(deadline);
        if (left == 0) return Waited::timed_out;
        pump(left);
    }
    return Waited::done;
}

ExitStatus DoorChild::wait_exit(int timeout_ms, const Pump& pump) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Pumping goes on while waiting because a door blocked on a full pty could not get as far as
    // exiting.
    while (!reap(false)) {
        int left = remaining_ms(deadline);
        // A fresh status has finished == false, which is how the caller recognises a timeout.
        if (left == 0) return ExitStatus{};
        pump(left);
    }
    // The door's last bytes are buffered already; read them all.
    pump(0);
    return status_;
}

void DoorChild::settle(int ms, const Pump& pump) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // A pump returns early when output arrives, so it is repeated for the time left. Zero or
    // negative ms pumps not at all.
    for (int left = ms; left > 0; left = remaining_ms(deadline)) pump(left);
}

// ---------------------------------------------------------------- door

namespace {
ChildSetup setup_for(const DoorOptions& o) {
    ChildSetup s;
    s.args = o.args;
    s.cwd = o.cwd;
    s.env = o.env;
    // Without a terminal, the /dev/null default of ChildSetup stays in place.
    if (o.tty) s.tty = o.tty->slave_path();
    s.controlling = o.tty != nullptr;
    return s;
}

std::vector<VirtualTerminal*> terms_of(const DoorOptions& o) {
    std::vector<VirtualTerminal*> terms;
    if (o.tty) terms.push_back(o.tty);
    terms.insert(terms.end(), o.others.begin(), o.others.end());
    return terms;
}
}  // namespace

// Constructing the object starts the door. The terminals are borrowed, not owned, and must outlive
// it.
DoorProcess::DoorProcess(DoorOptions options) : terms_(terms_of(options)), child_(setup_for(options)) {}

void DoorProcess::pump_all(int timeout_ms) {
    std::vector<int> fds;
    for (auto* t : terms_) fds.push_back(t->master_fd());
    child_.poll(fds, timeout_ms);
    // Drains all of them, not just those poll reported; a silent one costs a single read that
    // finds nothing.
    for (auto* t : terms_) t->drain();
}

ExitStatus DoorProcess::wait_exit(int timeout_ms) {
    return child_.wait_exit(timeout_ms, [this](int ms) { pump_all(ms); });
}

// `term` serves here only for the screen in a failure message; done() may look at anything.
testing::AssertionResult DoorProcess::wait_for(VirtualTerminal& term, const std::function<bool()>& done,
                                               int timeout_ms) {
    switch (child_.wait_for(done, timeout_ms, [this](int ms) { pump_all(ms); })) {
    case DoorChild::Waited::done: return testing::AssertionSuccess();
    case DoorChild::Waited::ended:
        return testing::AssertionFailure() << "the door ended (" << child_.status().describe() << ") first; screen:\n"
                                           << term.dump();
    case DoorChild::Waited::timed_out: break;
    }
    return testing::AssertionFailure() << "not seen within " << timeout_ms << " ms; screen:\n" << term.dump();
}

// `term` has to be one of the attached terminals, since no others are drained while waiting.
testing::AssertionResult DoorProcess::wait_for(VirtualTerminal& term, std::string_view text, int timeout_ms) {
    std::string want(text);
    auto r = wait_for(
        term, [&] { return term.contains(want); }, timeout_ms);
    if (!r) return testing::AssertionFailure() << "\"" << want << "\": " << r.message();
    return r;
}

void DoorProcess::settle(int ms) {
    DoorChild::settle(ms, [this](int left) { pump_all(left); });
}

// ---------------------------------------------------------------- modes

testing::AssertionResult same_mode(const struct termios& a, const struct termios& b) {
    // Differences are gathered rather than stopping at the first, so one failure message lists
    // them all.
    auto failure = testing::AssertionFailure();
    bool differ = false;
    auto flags = [&](const char* name, tcflag_t x, tcflag_t y) {
        if (x == y) return;
        differ = true;
        char text[96];
        // Octal, as termios flags are usually written: on Linux, clearing ECHO (010) from 012
        // reads "c_lflag 012 became 02".
        std::snprintf(text, sizeof text, "%s 0%o became 0%o; ", name, unsigned{x}, unsigned{y});
        failure << text;
    };
    flags("c_iflag", a.c_iflag, b.c_iflag);
    flags("c_oflag", a.c_oflag, b.c_oflag);
    flags("c_lflag", a.c_lflag, b.c_lflag);
    flags("c_cflag", a.c_cflag, b.c_cflag);
    const std::pair<int, const char*> cc[] = {
        {VINTR, "VINTR"}, {VQUIT, "VQUIT"},       {VERASE, "VERASE"},   {VKILL, "VKILL"},   {VEOF, "VEOF"},
        {VTIME, "VTIME"}, {VMIN, "VMIN"},         {VSTART, "VSTART"},   {VSTOP, "VSTOP"},   {VSUSP, "VSUSP"},
        {VEOL, "VEOL"},   {VREPRINT, "VREPRINT"}, {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}, {VEOL2, "VEOL2"},
    };
    for (auto [i, name] : cc) {
        if (a.c_cc[i] == b.c_cc[i]) continue;
        differ = true;
        failure << name << " " << int{a.c_cc[i]} << " became " << int{b.c_cc[i]} << "; ";
    }
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) {
        differ = true;
        failure << "speed changed; ";
    }
    return differ ? failure : testing::AssertionSuccess();
}

// ---------------------------------------------------------------- files

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives no characters, so the result is the same as for an empty
    // file.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

ShellSetting::ShellSetting(const std::string& path) {
    // The optional keeps "not set" apart from "set to nothing", so the destructor can restore
    // either. The value is copied because setenv may invalidate the pointer from getenv.
    if (const char* s = std::getenv("SHELL")) old = s;
    ::setenv("SHELL", path.c_str(), 1);
}

ShellSetting::~ShellSetting() {
    if (old)
        ::setenv("SHELL", old->c_str(), 1);
    else
        ::unsetenv("SHELL");
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings a delayed write error to light here, and a failed open shows up too because
    // the stream is still in its failed state.
    if (!f.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The lines are identified by position alone, so their order must not change. option_lines follows
// as it stands, with no line end added.
std::string DoorConfig::bytes() const {
    return crlf_lines(
               {bbs_type, drop_dir, "Gabblery test site", "Sysop", "0", highest_node, node_dir, kick_level, "0"}) +
           option_lines;
}

// The paths are built from `dir`, which is declared first in the struct and so already exists.
DoorSite::DoorSite() : config(dir / "door.cfg"), drop_dir(dir / "drop"), node_dir(dir / "nodes") {
    std::filesystem::create_directory(drop_dir);
    std::filesystem::create_directory(node_dir);
    // A local session on node 1, for a door that reads its drop file.
    std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", 1, "Test Caller");
    // Indexes count from 0: entry 10 is the eleventh in the list.
    door_sys[10] = "Testville";
    door_sys[14] = "100";
    door_sys[35] = "Tester";
    write_file(drop_dir / "DOOR.SYS", crlf_lines(door_sys));
    write_config(default_config());
}

DoorConfig DoorSite::default_config() const {
    DoorConfig c;
    c.drop_dir = drop_dir.string() + "/";
    c.node_dir = node_dir.string() + "/";
    return c;
}

void DoorSite::write_config(const DoorConfig& c) const { write_file(config, c.bytes()); }

DoorOptions DoorSite::options(VirtualTerminal& tty) const {
    DoorOptions o;
    o.args = {config.string()};
    o.cwd = dir.path;
    // Keeps a pointer to the caller's terminal, which must live as long as the options and any
    // door started from them.
    o.tty = &tty;
    return o;
}

testing::AssertionResult text_in_colour(const VirtualTerminal& t, int row, int fg, int bg) {
    int shown = 0;
    for (int col = 1; col <= t.cols(); ++col) {
        CellInfo c = t.cell(col, row);
        // Blanks are skipped whatever their background; background_is is the check that includes
        // them.
        if (c.glyph == " ") continue;
        ++shown;
        if (c.fg != fg || c.bg != bg)
            return testing::AssertionFailure() << "row " << row << " col " << col << " '" << c.glyph << "' has colour "
                                               << c.fg << " on " << c.bg << ", expected " << fg << " on " << bg << "\n"
                                               << t.dump(true);
    }
    if (shown == 0) return testing::AssertionFailure() << "row " << row << " is empty\n" << t.dump();
    return testing::AssertionSuccess();
}

testing::AssertionResult background_is(const VirtualTerminal& t, int row, int bg) {
    for (int col = 1; col <= t.cols(); ++col) {
        CellInfo c = t.cell(col, row);
        if (c.bg != bg)
            return testing::AssertionFailure()
                   << "row " << row << " col " << col << " has background " << c.bg << ", expected " << bg << "\n"
                   << t.dump(true);
    }
    return testing::AssertionSuccess();
}

size_t length(std::string_view utf8) {
    size_t n = 0;
    // Counts bytes that do not have the form 10xxxxxx, one per character: E2 94 80 adds 1 + 0 + 0.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace e2e
