// `gabblery attach` against a headless door (its caller on a socket as
// standard input and output): how soon a change of the door's screen shows
// on the attached terminal, how soon an attached key reaches the caller's
// line, and the CPU that door and viewer use while nothing happens. The
// floor is a bare Unix-socket round trip between two processes, measured
// in the same run, beside the door's own path: the caller's key echoed on
// the caller's line.
//
//   bench_attach [samples, default 300] [idle seconds, default 10]
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Reads what `fd` has within `ms`; the bytes read, empty on time-out.
std::string read_within(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    // Time-out, error and end of file all come back as an empty string, so callers cannot tell
    // them apart.
    if (::poll(&p, 1, ms) <= 0) return {};
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Ends only after a whole pass in which no descriptor had anything. The read stands before `||
// any` so that it runs for each descriptor, even once one has had data. With two open, silent
// descriptors and 100 ms, the last pass alone takes about 200 ms.
void drain_quietly(const std::vector<int>& fds, int quiet_ms) {
    for (bool any = true; any;) {
        any = false;
        for (int fd : fds) any = !read_within(fd, quiet_ms).empty() || any;
    }
}

// `seen` is kept from call to call, so a text split over two reads is found, and one that came
// along with an earlier answer counts at once.
bool wait_text(int fd, std::string& seen, std::string_view text, int ms = 10000) {
    const auto start = Clock::now();
    while (seen.find(text) == std::string::npos) {
        if (us_since(start) > ms * 1000.0) return false;
        seen += read_within(fd, 50);
    }
    return true;
}

struct Stats {
    double median, p99;
};
// Sorts its own copy; the samples must not be empty. With 300 samples the median is v[150] and p99
// is v[297]; with 10 they are v[5] and v[9].
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// The floor: one byte to another process and back over a Unix socket.
std::vector<double> socket_round_trips(int samples) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(sv[0]);
        char b;
        while (::read(sv[1], &b, 1) == 1) [[maybe_unused]] auto n = ::write(sv[1], &b, 1);
        // Reached when the parent closes its end and the read returns 0. _exit leaves out the exit
        // handlers and the unwritten output buffers copied from the parent.
        _exit(0);
    }
    ::close(sv[1]);
    std::vector<double> out;
    for (int i = 0; i < samples; ++i) {
        // Only one byte is under way at a time, so each sample is a full trip there and back, with
        // a wake-up of both processes and no queueing.
        const auto t = Clock::now();
        char b = 'x';
        [[maybe_unused]] auto w = ::write(sv[0], &b, 1);
        [[maybe_unused]] auto r = ::read(sv[0], &b, 1);
        out.push_back(us_since(t));
    }
    ::close(sv[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

// Ticks become seconds of CPU time through the system's tick rate: at 100 ticks a second, 5 ticks
// in 10 seconds are 0.5 %.
double cpu_percent(long ticks, double seconds) {
    return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

void print(const char* what, const Stats& s, const Stats& floor) {
    std::printf("%-44s median %8.1f us  p99 %8.1f us  (%.1fx / %.1fx the floor)\n", what, s.median, s.p99,
                s.median / floor.median, s.p99 / floor.p99);
}
}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a word that is no number, which the lower bound turns into 10 samples here
    // and 1 second below.
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const int idle_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    e2e::DoorSite site;
    TempDir runtime;
    std::vector<std::string> door_sys = door_sys_lines("COM1:", "38400", 1, "Remote Caller");
    door_sys[10] = "Far Away";
    door_sys[14] = "100";
    door_sys[35] = "Remote";
    e2e::write_file(site.drop_dir / "DOOR.SYS", crlf_lines(door_sys));

    // Close-on-exec keeps the viewer, started later, from inheriting the caller's end of the line.
    int line[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line);
    e2e::ChildSetup ds;
    ds.args = {site.config.string()};
    ds.cwd = site.dir.path;
    ds.env = {{"GABBLERY_COM1", "stdio"}, {"GABBLERY_RUNTIME_DIR", runtime.path.string()}};
    ds.stdio = line[1];
    e2e::DoorChild door(ds);
    ::close(line[1]);
    const int caller = line[0];
    const auto send_caller = [&](std::string_view s) { [[maybe_unused]] auto n = ::write(caller, s.data(), s.size()); };

    // Each answer is sent only once its question has shown. As `seen` is never emptied, every text
    // waited for must be one that the screens before it do not contain.
    std::string seen;
    if (!wait_text(caller, seen, "continue ?")) return std::fprintf(stderr, "no welcome question\n"), 1;
    send_caller("y");
    if (!wait_text(caller, seen, "username")) return std::fprintf(stderr, "no alias question\n"), 1;
    send_caller("2");
    if (!wait_text(caller, seen, "your choice")) return std::fprintf(stderr, "no main menu\n"), 1;
    send_caller("3");
    if (!wait_text(caller, seen, "Chat Mode")) return std::fprintf(stderr, "no chat mode\n"), 1;

    e2e::VirtualTerminal term;
    e2e::ChildSetup vs;
    vs.args = {"attach", "1"};
    vs.tty = term.slave_path();
    vs.controlling = true;
    // The same runtime directory as the door's, so that the two share whatever they keep there.
    vs.env = {{"GABBLERY_RUNTIME_DIR", runtime.path.string()}};
    e2e::DoorChild viewer(vs);
    std::string shown;
    if (!wait_text(term.master_fd(), shown, "Chat Mode")) return std::fprintf(stderr, "attach shows nothing\n"), 1;

    // The caller starts a line; then a letter and a backspace by turns, each
    // a change of the screen.
    send_caller("x");
    // Output left over from the start would otherwise stop the first sample's clocks too early.
    drain_quietly({caller, term.master_fd()}, 100);
    std::vector<double> to_viewer, echo, to_caller;
    for (int i = 0; i < samples; ++i) {
        const auto t = Clock::now();
        send_caller(i % 2 ? "\b" : "a");
        double frame_at = -1, echo_at = -1;
        // Both ends are watched in one loop because either may answer first. Only the first bytes
        // on each set its time; later ones are read and dropped while the other is awaited.
        while (frame_at < 0 || echo_at < 0) {
            pollfd p[2] = {{term.master_fd(), POLLIN, 0}, {caller, POLLIN, 0}};
            if (::poll(p, 2, 5000) <= 0) return std::fprintf(stderr, "no frame or no echo\n"), 1;
            char b[65536];
            if (p[0].revents && ::read(term.master_fd(), b, sizeof b) > 0 && frame_at < 0) frame_at = us_since(t);
            if (p[1].revents && ::read(caller, b, sizeof b) > 0 && echo_at < 0) echo_at = us_since(t);
        }
        to_viewer.push_back(frame_at);
        echo.push_back(echo_at);
        // Takes the rest of this key's output, so that it is not mistaken for the answer to the
        // next key.
        drain_quietly({caller, term.master_fd()}, 5);
    }
    // The other direction: the key is typed at the attached terminal, and the clock stops at the
    // first bytes on the caller's line.
    for (int i = 0; i < samples; ++i) {
        const auto t = Clock::now();
        term.send(i % 2 ? "\b" : "a");
        if (read_within(caller, 5000).empty()) return std::fprintf(stderr, "no echo to the caller\n"), 1;
        to_caller.push_back(us_since(t));
        drain_quietly({caller, term.master_fd()}, 5);
    }
    const Stats floor = stats(socket_round_trips(samples));

    // Lets the work of the last key settle before the ticks are read, so that it does not count as
    // idle use.
    drain_quietly({caller, term.master_fd()}, 300);
    const long door_before = cpu_ticks(door.pid()), viewer_before = cpu_ticks(viewer.pid());
    // Both ends are still read during the wait, so that nothing the two programs write piles up.
    const auto start = Clock::now();
    while (us_since(start) < idle_seconds * 1e6) read_within(term.master_fd(), 200), read_within(caller, 0);
    // The last read may run up to 200 ms past the end, so the percentages use the time measured
    // and not the time asked for.
    const double wall = us_since(start) / 1e6;
    const long door_ticks = cpu_ticks(door.pid()) - door_before, viewer_ticks = cpu_ticks(viewer.pid()) - viewer_before;

    std::printf("%d samples each\n", samples);
    std::printf("%-44s median %8.1f us  p99 %8.1f us\n", "floor: bare Unix-socket round trip", floor.median, floor.p99);
    print("caller's key -> echo on the caller's line", stats(echo), floor);
    print("caller's key -> frame on the attached tty", stats(to_viewer), floor);
    print("attached key -> caller's line", stats(to_caller), floor);
    std::printf("idle, one sysop attached: door %ld ticks, attach %ld ticks in %.1f s = %.3f %% / %.3f %% of one CPU\n",
                door_ticks, viewer_ticks, wall, cpu_percent(door_ticks, wall), cpu_percent(viewer_ticks, wall));
    viewer.kill(SIGTERM);
    door.kill(SIGTERM);
    return 0;
}
