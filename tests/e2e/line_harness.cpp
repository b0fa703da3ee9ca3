/*
 * Starts a door with a simulated caller on its line and compares the caller's screen with the
 * sysop's. WiredDoor writes the config and drop file for one kind of wiring, then starts a
 * LineDoor on the caller's far end. While a test waits, pump() polls and drains the console and
 * the callers; nothing is read between waits. A caller's bytes pass from drain() to take(), which
 * lifts out telnet commands, and then to CallerScreen::feed(), which turns the chosen dialect and
 * encoding into what the virtual terminal understands. Cursor reports that the screen produces go
 * back down the same line.
 */
#include "line_harness.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {
namespace {

// Reads errno, so it must be called straight after the failed call, before anything else can
// change the value.
[[noreturn]] void fail_errno(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// CP437 80h-FFh as a BBS terminal shows them.
constexpr char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Returns only when every byte has been taken, as a write to a socket or pty may accept just part
// of them. The caller's end is non-blocking, so a full line shows as EAGAIN.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // Sleeps until there is room, at most 100 ms at a time, instead of spinning on a full
            // line.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n < 0) fail_errno("write to the door's line");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Non-blocking lets drain() read until EAGAIN without hanging. Close-on-exec keeps the caller's
// end out of the door process: with a copy open there, hang_up() would not close the line and the
// door would see no hang-up.
void set_nonblock_cloexec(int fd) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
        fail_errno("fcntl");
}

}  // namespace

// ---------------------------------------------------------------- screen

std::string dialect_name(Dialect d) { return d == Dialect::xterm ? "Xterm" : "AnsiBbs"; }
void PrintTo(Dialect d, std::ostream* os) { *os << dialect_name(d); }

// Takes text already in the virtual terminal's own terms; the dialect's differences are settled
// before this point.
void CallerScreen::put(std::string_view translated) { vt_.feed(translated); }

// Bold makes a colour bright, as on a PC; libvterm would keep the dim index.
std::string CallerScreen::sgr(std::string_view params) {
    // Colours, bold and blink are kept from one sequence to the next, so "1" followed later by
    // "31" still gives bright red. An empty parameter counts as 0, which makes a bare ESC[m a
    // reset.
    std::size_t at = 0;
    do {
        int n = 0;
        while (at < params.size() && params[at] >= '0' && params[at] <= '9') n = n * 10 + (params[at++] - '0');
        if (n == 0) fg_ = 7, bg_ = 0, bold_ = false, blink_ = false;
        if (n == 1) bold_ = true;
        if (n == 5) blink_ = true;
        if (n >= 30 && n <= 37) fg_ = n - 30;
        if (n >= 40 && n <= 47) bg_ = n - 40;
    } while (at < params.size() && params[at++] == ';');
    // Writes out the whole state after a leading 0, so nothing set earlier in the terminal
    // lingers. "1;31" on a fresh screen sets bold and fg_ 1, and comes out as ESC[0;91;40m;
    // without bold it would be 31 instead of 91.
    return "\x1b[0" + std::string(blink_ ? ";5" : "") + ";" + std::to_string((bold_ ? 90 : 30) + fg_) + ";" +
           std::to_string(40 + bg_) + "m";
}

// Works byte by byte, with unfinished input held in sequence_ and character_, so a sequence or
// character split between two reads comes out the same as one that arrived whole.
void CallerScreen::feed(std::string_view bytes) {
    raw_.append(bytes);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A UTF-8 character must go on with 80h-BFh. Any other byte ends it early: the unfinished
        // one shows as a single replacement mark, and the new byte is then handled as usual.
        if (!character_.empty() && (c & 0xC0) != 0x80) {  // a character cut short
            character_.clear();
            put_glyph("\uFFFD");
        }
        if (!sequence_.empty()) {
            sequence_ += ch;
            // The second byte decides whether this is a control sequence. The final-byte test
            // below waits for a third byte because '[' itself lies in the range 40h-7Eh.
            if (sequence_.size() == 2 && c != '[') {  // not a control sequence: shown as it came
                put(sequence_);
                sequence_.clear();
            } else if (sequence_.size() > 2 && c >= 0x40 && c <= 0x7E) {
                // Drops ESC and '[' in front and the final letter behind: ESC[2J has four bytes,
                // so one is left, "2". In the ANSI BBS dialect that also homes the cursor, which
                // the virtual terminal would leave where it was. A cursor query is answered only
                // if answers_ is set; the reply waits in answers_out_ until take() sends it.
                const std::string params = sequence_.substr(2, sequence_.size() - 3);
                if (c == 'J' && params == "2" && dialect_ == Dialect::ansi_bbs)
                    put("\x1b[2J\x1b[H");
                else if (c == 'n' && params == "6" && answers_)
                    answers_out_ += "\x1b[" + std::to_string(vt_.cursor().row) + ";" +
                                    std::to_string(vt_.cursor().col) + "R";
                else if (c == 'm')
                    put(sgr(params));
                else
                    put(sequence_);
                sequence_.clear();
            }
            continue;
        }
        if (c == 0x1B) {
            sequence_ = "\x1b";
        } else if (c == '\f' && dialect_ == Dialect::ansi_bbs) {
            // Form feed clears the screen in the ANSI BBS dialect only; for xterm it falls to the
            // next branch and goes through as a plain control character.
            put("\x1b[2J\x1b[H");
        } else if (c < 0x20 || c == 0x7F) {
            put(std::string(1, ch));
        } else if (c < 0x80 || encoding_ == Encoding::cp437) {
            std::string glyph;
            // The table starts at 80h, so byte C4h reads entry 44h, U+2500, a horizontal line.
            // ASCII is the same in both encodings.
            append_utf8(glyph, c < 0x80 ? c : cp437_high[c - 0x80]);
            put_glyph(glyph);
        } else {
            take_utf8(c);
        }
    }
}

// Collects one character over several calls. feed() has already dropped an unfinished one if c
// cannot continue it, so whenever character_ holds something, c is a continuation byte.
void CallerScreen::take_utf8(unsigned char c) {
    const auto length = [](unsigned char lead) -> std::size_t {
        return lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    };
    const bool continuation = (c & 0xC0) == 0x80;
    // With nothing begun, a continuation byte or a byte that cannot lead (C0h, C1h, F5h and up)
    // shows as one replacement mark.
    if (character_.empty() && (continuation || length(c) == 0)) {
        put_glyph("\uFFFD");
        return;
    }
    character_ += static_cast<char>(c);
    // The first byte tells the length: E2h means three, so E2 95 90 is held twice and shown on the
    // third byte as U+2550. The exchange empties character_ for the next one.
    if (character_.size() == length(static_cast<unsigned char>(character_[0])))
        put_glyph(std::exchange(character_, {}));
}

void CallerScreen::put_glyph(std::string_view utf8) {
    // The column must be read before the glyph is put. Afterwards the cursor stands in the last
    // column whether the glyph went there or into the one before, as the virtual terminal delays
    // its wrap. An ANSI BBS terminal wraps at once, which the added CR LF imitates.
    const bool last_column = vt_.cursor().col == vt_.cols() && dialect_ == Dialect::ansi_bbs;
    put(utf8);
    if (last_column) put("\r\n");
}

// ---------------------------------------------------------------- caller

CallerSide::CallerSide(Kind kind, bool telnet, Dialect dialect) : telnet_(telnet), screen_(dialect) {
    // Each kind fills fd_ with the caller's end and door_fd_ with the door's. Both are
    // close-on-exec, so the door gets its end only where it is handed over on purpose.
    if (kind == Kind::socket) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) fail_errno("socketpair");
        fd_ = sv[0];
        door_fd_ = sv[1];
    } else if (kind == Kind::tcp) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        // Port 0 lets the system choose a free port, and getsockname() writes it back into the
        // address that connect() uses.
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) < 0 ||
            ::listen(listener, 1) < 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) < 0)
            fail_errno("a loopback listener");
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // One thread can do both sides: the listener's queue completes the connection before
        // accept4() is called.
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) < 0) fail_errno("connect");
        door_fd_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (door_fd_ < 0) fail_errno("accept");
        ::close(listener);
    } else {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        char name[256] = {};
        if (::openpty(&fd_, &door_fd_, name, nullptr, &ws) < 0) fail_errno("openpty");
        door_path_ = name;
        ::fcntl(door_fd_, F_SETFD, FD_CLOEXEC);
    }
    // Only the caller's end becomes non-blocking; the door's end keeps its default mode.
    set_nonblock_cloexec(fd_);
}

CallerSide::~CallerSide() {
    hang_up();
    release_door_end();
}

// While this copy stays open, the end of the door process does not close the line, and the caller
// sees no end of file. The -1 makes a second call harmless.
void CallerSide::release_door_end() {
    if (door_fd_ >= 0) ::close(door_fd_);
    door_fd_ = -1;
}

void CallerSide::send(std::string_view bytes) {
    if (fd_ >= 0) write_all(fd_, bytes);
}

// Makes a single attempt and tells how many bytes went in; 0 covers a hung-up caller, a full line
// and an error alike.
std::size_t CallerSide::send_some(std::string_view bytes) {
    if (fd_ < 0) return 0;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void CallerSide::hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// wire_ keeps the bytes as they came, telnet commands included, while the screen gets only what a
// user would see. partial_ outlives the call, so a command may be split between reads.
void CallerSide::take(std::string_view bytes) {
    wire_.append(bytes);
    if (!telnet_) {
        screen_.feed(bytes);
        send(screen_.take_answers());
        return;
    }
    std::string shown;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (partial_.empty()) {
            if (c == 0xFF)
                partial_ += ch;
            else
                shown += ch;
            continue;
        }
        partial_ += ch;
        // A doubled FFh stands for one FFh of data. FF FB 01 waits at its second byte and goes to
        // commands_ whole at the third; other commands are complete after two.
        if (partial_.size() == 2 && c == 0xFF) {
            shown += ch;
            partial_.clear();
        } else if (partial_.size() == 2 && c >= 0xFB) {
            // WILL, WONT, DO or DONT: one more byte.
        } else {
            commands_ += partial_;
            partial_.clear();
        }
    }
    screen_.feed(shown);
    send(screen_.take_answers());
}

// Reads until the line is empty. Nothing is read while stopped_ is set, so the door's output backs
// up in the line as with a BBS that has stopped reading.
void CallerSide::drain() {
    while (fd_ >= 0 && !gone_ && !stopped_) {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            take({buffer, static_cast<std::size_t>(n)});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A socket reports the closed end as 0 bytes, a pty on Linux as the error EIO.
        if (n == 0 || (n < 0 && errno != EAGAIN)) gone_ = true;  // the door's end has closed
        return;
    }
}

// ---------------------------------------------------------------- door

namespace {
ChildSetup setup_for(const LineDoorOptions& o) {
    ChildSetup s;
    s.args = o.args;
    s.cwd = o.cwd;
    s.env = o.env;
    s.only_env = o.only_env;
    // A terminal named in controlling_tty wins over the console's; either one becomes the door's
    // controlling terminal.
    if (!o.controlling_tty.empty())
        s.tty = o.controlling_tty;
    else if (o.console)
        s.tty = o.console->slave_path();
    s.controlling = o.console || !o.controlling_tty.empty();
    s.stdio = o.stdio;
    s.inherit = o.inherit;
    return s;
}
}  // namespace

LineDoor::LineDoor(LineDoorOptions options, std::vector<CallerSide*> callers)
    : console_(options.console), callers_(std::move(callers)), child_(setup_for(options)) {}

void LineDoor::pump(int timeout_ms) {
    std::vector<int> fds;
    if (console_) fds.push_back(console_->master_fd());
    // Callers that are closed, gone or not reading are left out: their descriptors could be ready
    // all the time, and each poll would return at once without anything being drained.
    for (auto* c : callers_)
        if (c->open() && !c->door_gone() && c->reading()) fds.push_back(c->fd());
    // Short steps, so a done() that watches more than these descriptors is
    // looked at often.
    child_.poll(fds, std::min(timeout_ms, 50));
    if (console_) console_->drain();
    for (auto* c : callers_) c->drain();
}

// Pumping during the wait is what brings the door's output to the screens that done() looks at. An
// early end of the door is reported apart from a timeout, with its exit status.
testing::AssertionResult LineDoor::wait_for(const std::function<bool()>& done, int timeout_ms) {
    switch (child_.wait_for(done, timeout_ms, [this](int ms) { pump(ms); })) {
    case DoorChild::Waited::done: return testing::AssertionSuccess();
    case DoorChild::Waited::ended:
        return testing::AssertionFailure() << "the door ended (" << child_.status().describe() << ") first";
    case DoorChild::Waited::timed_out: break;
    }
    return testing::AssertionFailure() << "not seen within " << timeout_ms << " ms";
}

ExitStatus LineDoor::wait_exit(int timeout_ms) {
    return child_.wait_exit(timeout_ms, [this](int ms) { pump(ms); });
}

// Keeps reading for the given time with no condition to meet, for tests which show that something
// does not happen.
void LineDoor::settle(int ms) {
    DoorChild::settle(ms, [this](int left) { pump(left); });
}

// ---------------------------------------------------------------- checks

testing::AssertionResult same_rows(const VirtualTerminal& sysop, const VirtualTerminal& caller, int first, int last) {
    for (int row = first; row <= last; ++row) {
        for (int col = 1; col <= 80; ++col) {
            // Glyph and background must match in every cell. Foreground and blink count only where
            // there is a glyph, since they cannot be seen on a blank.
            const CellInfo s = sysop.cell(col, row), c = caller.cell(col, row);
            const bool shown = s.glyph != " ";
            if (s.glyph != c.glyph || s.bg != c.bg || (shown && (s.fg != c.fg || s.blink != c.blink)))
                return testing::AssertionFailure()
                       << "row " << row << " col " << col << ": sysop '" << s.glyph << "' " << s.fg << " on " << s.bg
                       << ", caller '" << c.glyph << "' " << c.fg << " on " << c.bg << "\nsysop:\n"
                       << sysop.dump(true) << "caller:\n"
                       << caller.dump(true);
        }
    }
    return testing::AssertionSuccess();
}

std::string remote_door_sys(std::string_view port, bool ansi, int node) {
    std::vector<std::string> lines = door_sys_lines(port, "38400", node, "Remote Caller");
    lines[10] = "Far Away";
    lines[14] = "100";
    lines[19] = ansi ? "GR" : "NG";
    lines[35] = "Remote";
    return crlf_lines(lines);
}

// The last line, the node, is fixed at 1, so the node given to WiredDoor matters only for the
// wirings that write DOOR.SYS.
std::string door32_sys(int comm_type, int handle, bool ansi) {
    return crlf_lines({std::to_string(comm_type), std::to_string(handle), "38400", "Test BBS", "1", "Remote Caller",
                       "Remote", "100", "60", ansi ? "1" : "0", "1"});
}

std::string wiring_name(Wiring w) {
    switch (w) {
    case Wiring::stdio: return "Stdio";
    case Wiring::stdio_no_colon: return "StdioWithoutColon";
    case Wiring::tty: return "Tty";
    case Wiring::door32_telnet: return "Door32Telnet";
    case Wiring::door32_stdin: return "Door32Stdin";
    case Wiring::local_stdio: return "LocalDropFileStdio";
    case Wiring::door32_local_stdio: return "Door32LocalStdio";
    case Wiring::door32_local_socket: return "Door32LocalSocket";
    }
    return "?";
}

void PrintTo(Wiring w, std::ostream* os) { *os << wiring_name(w); }

namespace {
// The caller is a telnet client where the door's line speaks telnet.
bool speaks_telnet(Wiring w, const std::vector<std::pair<std::string, std::string>>& env) {
    // The wiring sets the default and GABBLERY_TELNET overrides it: "on" turns telnet on, any
    // other value off, and the last entry counts. This must agree with how the door treats its
    // line, or commands would be shown as text.
    bool on = w == Wiring::door32_telnet || w == Wiring::door32_stdin || w == Wiring::door32_local_socket;
    for (const auto& [k, v] : env)
        if (k == "GABBLERY_TELNET") on = v == "on";
    return on;
}
}  // namespace

WiredDoor::WiredDoor(Wiring w, bool ansi, std::vector<std::pair<std::string, std::string>> env, int node,
                     const std::filesystem::path& node_dir, Dialect dialect, const std::string& option_lines)
    : caller(w == Wiring::tty ? CallerSide::Kind::pty : CallerSide::Kind::socket, speaks_telnet(w, env), dialect) {
    DoorConfig config = site.default_config();
    config.option_lines = option_lines;
    if (!node_dir.empty()) config.node_dir = node_dir.string() + "/";
    LineDoorOptions o;
    // Declared outside the switch because o.stdio holds only the bare descriptor, which must still
    // be open when the door is started below.
    const DevNull null_io;  // the stdio of a door whose caller is on a handle
    o.args = {site.config.string()};
    o.cwd = site.dir.path;
    o.console = &sysop;
    // The initialiser list has already read env for speaks_telnet(), so it can be moved from here.
    o.env = std::move(env);
    switch (w) {
    case Wiring::stdio:
    case Wiring::stdio_no_colon:
        write_file(site.drop_dir / "DOOR.SYS", remote_door_sys(w == Wiring::stdio ? "COM1:" : "COM1", ansi, node));
        o.env.emplace_back("GABBLERY_COM1", "stdio");
        o.stdio = caller.door_fd();
        break;
    case Wiring::tty:
        write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM1:", ansi, node));
        o.env.emplace_back("GABBLERY_COM1", caller.door_path());
        break;
    case Wiring::door32_telnet:
        config.bbs_type = "DOOR32";
        write_file(site.drop_dir / "DOOR32.SYS", door32_sys(2, door32_handle, ansi));
        // The door finds the caller's line under the very number that its drop file names, so both
        // must use door32_handle.
        o.inherit = {{door32_handle, caller.door_fd()}};
        break;
    case Wiring::door32_stdin:
        config.bbs_type = "DOOR32";
        write_file(site.drop_dir / "DOOR32.SYS", door32_sys(2, -1, ansi));
        o.stdio = caller.door_fd();
        break;
    case Wiring::door32_local_socket:
        config.bbs_type = "DOOR32";
        write_file(site.drop_dir / "DOOR32.SYS", door32_sys(0, door32_handle, ansi));
        o.inherit = {{door32_handle, caller.door_fd()}};
        o.stdio = null_io.fd;
        break;
    case Wiring::local_stdio:
    case Wiring::door32_local_stdio:
        if (w == Wiring::local_stdio) {
            write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM0:", ansi, node));  // its speed is not read
        } else {
            config.bbs_type = "DOOR32";
            write_file(site.drop_dir / "DOOR32.SYS", door32_sys(0, 0, ansi));
        }
        o.env.emplace_back("GABBLERY_LOCAL_LINE", "stdio");
        o.stdio = caller.door_fd();
        break;
    }
    // Written after the switch, which may change bbs_type, and before the door starts and reads
    // it.
    site.write_config(config);
    door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&caller});
    // The door has its own copy of a socket by now, and closing this one lets its exit reach the
    // caller as end of file. A pty's end stays open: the door opens that by path, and with no
    // holder until then the caller would read an error and take the door for gone.
    if (caller.door_fd() >= 0 && w != Wiring::tty) caller.release_door_end();
}

// Each key waits until its prompt is on both screens, so it cannot land in an earlier question.
// The first step that fails is returned with both screens in its message.
testing::AssertionResult WiredDoor::to_main_menu() {
    if (auto r = both_show(question); !r) return r;
    caller.send("y");
    if (auto r = both_show("Please select your username"); !r) return r;
    caller.send("2");
    return both_show("Please enter your choice ?");
}

testing::AssertionResult WiredDoor::to_chat_mode() {
    if (auto r = to_main_menu(); !r) return r;
    caller.send("3");
    return both_show("You have entered Chat Mode");
}

// Both screens must hold the text at the same moment; having shown it earlier is not enough.
testing::AssertionResult WiredDoor::both_show(std::string_view text) {
    const std::string want(text);
    auto r = door->wait_for([&] { return sysop.contains(want) && caller.view().contains(want); });
    if (!r)
        return testing::AssertionFailure() << "\"" << want << "\" on both screens: " << r.message() << "\nsysop:\n"
                                           << sysop.dump() << "caller:\n"
                                           << caller.view().dump();
    return r;
}

}  // namespace e2e
