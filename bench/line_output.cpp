// How the door's output leaves on a socket caller's line. The door runs as a
// BBS starts it for a telnet caller: DOOR32.SYS comm type 2 with the socket
// inherited as handle 7. The socket is a SOCK_SEQPACKET pair, so every
// write the door makes arrives here as one record, and counting records
// counts the door's writes to the line. /proc/<pid>/io "syscw" is read
// around the same span: it counts the write(2) family only, not the send(2)
// the line uses on a socket, so it shows the door's other writes (the
// sysop's console, files); the two added are all its write calls.
//
// (a) writes to send the main menu: once as it is first drawn (the alias
//     key "1" until the line is quiet), then per redraw: at the main menu,
//     "x" (a key with no meaning) redraws it; counted from just before the
//     key until the menu's prompt has arrived and the line is quiet.
// (b) throughput: "x" keys are kept queued ahead of the door, so it redraws
//     the menu back to back, while this end reads the socket as fast as it
//     can; bytes received over the span / the span, and the door's CPU
//     time over the span (near 100 % means the door, not this reader, is
//     the limit).
// Each runs twice: with the sysop's console on a pseudo-terminal that is
// read here (and thrown away, not emulated, during (b)), and headless
// (GABBLERY_CONSOLE=none), the line alone.
// The floor, in the same run: `cat` of a file of the menu's bytes over and
// over, to the same kind of socket, read here the same way; the best of
// three.
//
//   bench_line [throughput seconds, default 3]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

constexpr int handle = 7;
constexpr std::string_view alias_question = "Please select your username";
constexpr std::string_view menu_question = "Please enter your choice ?";

std::string door32_sys() {
    return crlf_lines(
        {"2", std::to_string(handle), "38400", "Bench BBS", "1", "Bench Caller", "Bench", "100", "60", "1", "1"});
}

long syscw(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = -1;
    while (f >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

// The door, its caller's socket end here, and (unless headless) the console.
struct Door {
    e2e::DoorSite site;
    std::unique_ptr<e2e::VirtualTerminal> console;
    int sock = -1;
    pid_t pid = -1;
    std::string wire;  // what the line has carried, while it is kept
    bool keep_wire = true;
    bool emulate_console = true;
    long records = 0;
    long long bytes = 0;
    bool truncated = false;
    bool gone = false;

    explicit Door(bool headless, const std::string& option_lines) {
        if (!headless) console = std::make_unique<e2e::VirtualTerminal>();
        e2e::DoorConfig c = site.default_config();
        c.option_lines = option_lines;
        c.bbs_type = "DOOR32";
        site.write_config(c);
        e2e::write_file(site.drop_dir / "DOOR32.SYS", door32_sys());

        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            std::perror("socketpair");
            std::exit(1);
        }
        sock = sv[0];
        std::vector<std::string> env_s;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "GABBLERY_", 9) != 0 && std::strncmp(*e, "TERM=", 5) != 0) env_s.emplace_back(*e);
        env_s.emplace_back("TERM=xterm");
        if (headless) env_s.emplace_back("GABBLERY_CONSOLE=none");
        std::vector<std::string> args = {GABBLERY_BINARY, site.config.string()};
        std::vector<char*> argv, envp;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : env_s) envp.push_back(s.data());
        envp.push_back(nullptr);
        const std::string cwd = site.dir.path.string();
        const std::string tty = console ? console->slave_path() : std::string("/dev/null");

        pid = ::fork();
        if (pid < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid == 0) {
            ::setsid();
            const int t = ::open(tty.c_str(), O_RDWR);
            if (t < 0) _exit(127);
            if (console && ::ioctl(t, TIOCSCTTY, 0) < 0) _exit(127);
            for (int fd = 0; fd < 3; ++fd) ::dup2(t, fd);
            if (sv[1] == handle)
                ::fcntl(handle, F_SETFD, 0);
            else
                ::dup2(sv[1], handle);
            if (::chdir(cwd.c_str()) != 0) _exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(sv[1]);
    }
    ~Door() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(sock);
    }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    // Reads the console and the line once, waiting up to timeout_ms.
    void pump(int timeout_ms) {
        struct pollfd p[2] = {{sock, POLLIN, 0}, {console ? console->master_fd() : -1, POLLIN, 0}};
        if (::poll(p, 2, timeout_ms) <= 0) return;
        if (p[0].revents & (POLLIN | POLLHUP)) read_line();
        if (p[1].revents & POLLIN) {
            if (emulate_console) {
                console->drain();
            } else {
                char junk[65536];
                while (::read(p[1].fd, junk, sizeof junk) == static_cast<ssize_t>(sizeof junk)) {
                }
            }
        }
    }
    void read_line() {
        static char buffer[1 << 17];
        for (;;) {
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
            if (n == 0) {
                gone = true;
                return;
            }
            if (n < 0) return;
            if (static_cast<std::size_t>(n) > sizeof buffer) truncated = true;
            ++records;
            bytes += n;
            if (keep_wire) wire.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer));
        }
    }
    void send(std::string_view keys) const {
        if (::send(sock, keys.data(), keys.size(), MSG_NOSIGNAL) < 0) std::perror("send");
    }
    // Until `text` shows on the line after offset `from`.
    bool wait_for(std::string_view text, std::size_t from = 0, int timeout_ms = 10000) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (wire.find(text, from) == std::string::npos) {
            if (gone || Clock::now() > until) return false;
            pump(50);
        }
        return true;
    }
    // Until nothing arrives on the line for quiet_ms.
    void quiet(int quiet_ms) {
        for (long before = -1; before != records;) {
            before = records;
            const auto until = Clock::now() + std::chrono::milliseconds(quiet_ms);
            while (Clock::now() < until) pump(20);
        }
    }
};

struct Redraw {
    long records = 0;
    long syscw = 0;
    long long bytes = 0;
};

struct Figures {
    Redraw first;  // the menu as the alias choice draws it
    std::vector<Redraw> redraws;
    long long bytes = 0;
    long records = 0;
    long keys = 0;
    double seconds = 0;
    double cpu_percent = 0;
};

// `menu`, where given, gets the bytes of one redraw of the main menu.
bool run(bool headless, int seconds, Figures& out, std::string* menu = nullptr, const std::string& option_lines = {}) {
    Door d(headless, option_lines);
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s (%s console)\nline so far:\n%s\n", what, headless ? "headless" : "pty",
                     d.wire.c_str());
        if (d.console) std::fprintf(stderr, "console:\n%s\n", d.console->dump().c_str());
        return false;
    };
    if (!d.wait_for(e2e::question)) return fail("the door never asked its welcome question");
    d.quiet(300);
    d.send("y");
    if (!d.wait_for(alias_question)) return fail("no alias question");
    d.quiet(300);
    {
        const std::size_t from = d.wire.size();
        const long records = d.records;
        const long long bytes = d.bytes;
        const long cw = syscw(d.pid);
        d.send("1");
        if (!d.wait_for(menu_question, from)) return fail("no main menu");
        d.quiet(300);
        out.first = {d.records - records, syscw(d.pid) - cw, d.bytes - bytes};
    }

    for (int i = 0; i < 5; ++i) {
        const std::size_t from = d.wire.size();
        const long records = d.records;
        const long long bytes = d.bytes;
        const long cw = syscw(d.pid);
        d.send("x");
        if (!d.wait_for(menu_question, from)) return fail("the menu was not redrawn");
        d.quiet(300);
        out.redraws.push_back({d.records - records, syscw(d.pid) - cw, d.bytes - bytes});
        if (menu) *menu = d.wire.substr(from);
    }

    // Keys are kept menus ahead of the door: enough that it never waits for
    // one (the menus counted here trail the door's by what the socket holds,
    // some 150 of them), few enough that they stay inside its receive ring.
    const long long menu_bytes = std::max<long long>(1, out.redraws.back().bytes);
    constexpr long ahead = 512;
    d.keep_wire = false;
    d.emulate_console = false;
    const long long bytes0 = d.bytes;
    const long records0 = d.records;
    long sent = 0;
    const long ticks0 = cpu_ticks(d.pid);
    const auto start = Clock::now();
    auto last_data = start;
    const auto span = std::chrono::seconds(seconds);
    while (Clock::now() - start < span) {
        const long drawn = static_cast<long>((d.bytes - bytes0) / menu_bytes);
        if (sent - drawn < ahead / 2 || Clock::now() - last_data > std::chrono::milliseconds(200)) {
            d.send(std::string(static_cast<std::size_t>(ahead / 2), 'x'));
            sent += ahead / 2;
            last_data = Clock::now();
        }
        const long long before = d.bytes;
        d.pump(10);
        if (d.bytes != before) last_data = Clock::now();
        if (d.gone) return fail("the door hung up during the throughput run");
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.cpu_percent = 100.0 * static_cast<double>(cpu_ticks(d.pid) - ticks0) /
                      static_cast<double>(::sysconf(_SC_CLK_TCK)) / out.seconds;
    out.bytes = d.bytes - bytes0;
    out.records = d.records - records0;
    out.keys = sent;
    if (d.truncated) return fail("a record was longer than the read buffer");
    return true;
}

// Bytes per second that `cat` gives the socket: `file` sent whole.
double cat_floor(const std::filesystem::path& file) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(sv[1], 1);
        ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(sv[1]);
    static char buffer[1 << 18];
    long long bytes = 0;
    for (ssize_t n; (n = ::recv(sv[0], buffer, sizeof buffer, 0)) > 0;) bytes += n;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(sv[0]);
    ::waitpid(pid, nullptr, 0);
    return static_cast<double>(bytes) / seconds;
}

void report(const char* name, const Figures& f, double floor) {
    std::printf("%s console:\n", name);
    std::printf("  main menu first drawn (alias \"1\"): %ld writes to the line, %lld bytes; other writes (syscw) %ld\n",
                f.first.records, f.first.bytes, f.first.syscw);
    std::printf("  main menu redrawn (\"x\") x%zu: writes to the line", f.redraws.size());
    for (const auto& r : f.redraws) std::printf(" %ld", r.records);
    std::printf("; other writes (syscw)");
    for (const auto& r : f.redraws) std::printf(" %ld", r.syscw);
    std::printf("; %lld bytes each\n", f.redraws.back().bytes);
    const double mb = static_cast<double>(f.bytes) / 1e6;
    std::printf("  throughput: %lld bytes in %ld writes over %.2f s = %.2f MB/s (%.0f bytes/s), "
                "%.0f redraws/s, %.0f bytes per write, door CPU %.0f %%\n",
                f.bytes, f.records, f.seconds, mb / f.seconds, static_cast<double>(f.bytes) / f.seconds,
                static_cast<double>(f.bytes) / static_cast<double>(f.redraws.back().bytes) / f.seconds,
                f.records ? static_cast<double>(f.bytes) / static_cast<double>(f.records) : 0.0, f.cpu_percent);
    std::printf("  against the floor: %.3f x cat\n", static_cast<double>(f.bytes) / f.seconds / floor);
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ::signal(SIGPIPE, SIG_IGN);
    Figures pty, headless, utf8;
    std::string menu;
    if (!run(false, seconds, pty, &menu) || !run(true, seconds, headless) ||
        !run(true, seconds, utf8, nullptr, "charset = utf8\r\n"))
        return 1;
    TempDir dir;
    const std::filesystem::path file = dir / "menus";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t written = 0; written < (std::size_t{256} << 20); written += menu.size()) out << menu;
    }
    // One cat takes a tenth of a second, where a busy machine's moment
    // shows: the best of three.
    double cats[3] = {};
    for (double& c : cats) c = cat_floor(file);
    const double floor = *std::max_element(std::begin(cats), std::end(cats));
    std::printf("line: DOOR32.SYS comm type 2, SOCK_SEQPACKET socket as handle %d (one record per write)\n", handle);
    std::printf("floor: cat of %zu menus (%zu bytes each) to the same socket = %.2f MB/s (best of %.0f, %.0f, %.0f)\n",
                (std::size_t{256} << 20) / std::max<std::size_t>(1, menu.size()), menu.size(), floor / 1e6,
                cats[0] / 1e6, cats[1] / 1e6, cats[2] / 1e6);
    report("sysop's pty", pty, floor);
    report("headless", headless, floor);
    report("headless (charset = utf8)", utf8, floor);
    // The floor of the UTF-8 caller: the same redraws sent as CP437.
    const auto per_s = [](const Figures& f) {
        return static_cast<double>(f.bytes) / static_cast<double>(f.redraws.back().bytes) / f.seconds;
    };
    std::printf("charset = utf8: %.0f redraws/s against %.0f as CP437 (the floor), ratio %.2f; %lld bytes a redraw "
                "against %lld\n",
                per_s(utf8), per_s(headless), per_s(headless) / per_s(utf8), utf8.redraws.back().bytes,
                headless.redraws.back().bytes);
    return 0;
}
