// What a door costs while its caller holds its output, against the same
// door idle at a key wait (the floor): CPU time and wake-ups over a span,
// from /proc, and the time from the sysop's F9 to the door's exit. Held
// two ways, on a socket (stdio) and on a pseudo-terminal (tty): a caller
// who never reads (the echo of what it types fills its side), and one who
// sends XOFF and then nothing while the door has a screen to write.
//
// With "ending" it instead holds a door the first way and times how long
// the door takes to end by itself (the inactivity limit is three minutes),
// against that limit: minutes of real time.
//
//   bench_held [seconds per span, default 10] [Stdio|Tty: that line only]
//   bench_held ending [Stdio|Tty]
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/line_harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;
using e2e::WiredDoor;
using e2e::Wiring;

// CPU time in nanoseconds (the scheduler's own count, finer than the tick
// count in /proc/<pid>/stat) and how many times the process went to sleep.
struct Usage {
    double cpu_ns = 0;
    long sleeps = 0;
};

Usage usage_of(pid_t pid) {
    Usage u;
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    sched >> u.cpu_ns;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.sleeps = std::stol(line.substr(line.find(':') + 1));
    return u;
}

struct Figures {
    double cpu_percent = -1;
    double wakes_per_second = -1;
    double f9_ms = -1;
};

bool to_chat_mode(WiredDoor& d) {
    if (!d.both_show(e2e::question)) return false;
    d.caller.send("y");
    if (!d.both_show("Please select your username")) return false;
    d.caller.send("2");
    if (!d.both_show("Please enter your choice ?")) return false;
    d.caller.send("3");
    return static_cast<bool>(d.both_show("You have entered Chat Mode"));
}

enum class State { idle, never_reads, xoff };

bool bring_into(WiredDoor& d, State s) {
    switch (s) {
    case State::idle:
        if (!d.both_show(e2e::question)) return false;
        d.door->settle(500);
        return true;
    case State::never_reads: {
        if (!to_chat_mode(d)) return false;
        d.caller.stop_reading(true);
        // Lines shorter than a chat line keeps: each key is echoed.
        std::string chunk;
        while (chunk.size() < 4096) chunk += std::string(63, 'a') + "\r";
        for (const auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
            d.caller.send_some(chunk);
            d.door->settle(20);
        }
        // Held once what waits for the door stops shrinking.
        for (int last = -1, unread = 0;; last = unread) {
            d.door->settle(500);
            if (::ioctl(d.caller.fd(), FIONREAD, &unread) != 0) return false;
            if (unread == last) break;
        }
        return true;
    }
    case State::xoff:
        if (!d.both_show(e2e::question)) return false;
        d.caller.send("\x13");
        d.door->settle(100);
        d.sysop.send("y");  // a screen to write, which XOFF holds
        d.door->settle(500);
        return !d.caller.view().contains("Please select your username");
    }
    return false;
}

Figures measure(Wiring w, State s, int seconds, const std::string& runtime_dir) {
    Figures f;
    // Attach sockets of their own: a viewer looking for other doors on
    // this machine would wake these.
    WiredDoor d(w, true, {{"GABBLERY_RUNTIME_DIR", runtime_dir}});
    if (!bring_into(d, s)) {
        std::fprintf(stderr, "the door never reached the state\n%s\n", d.sysop.dump().c_str());
        return f;
    }
    const Usage before = usage_of(d.door->pid());
    const auto start = Clock::now();
    d.door->settle(seconds * 1000);
    const Usage after = usage_of(d.door->pid());
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu_percent = 100.0 * (after.cpu_ns - before.cpu_ns) / 1e9 / wall;
    f.wakes_per_second = static_cast<double>(after.sleeps - before.sleeps) / wall;

    const auto pressed = Clock::now();
    d.sysop.send("\x1b[20~");  // F9
    const e2e::ExitStatus exit = d.door->wait_exit(10000);
    f.f9_ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    if (!e2e::exited_with(exit, 0)) std::fprintf(stderr, "F9 did not end the door with 0\n");
    return f;
}

void report(const char* name, const Figures& f, const Figures& floor) {
    std::printf("  %-22s %7.4f %% CPU %6.1f wakes/s  F9 %6.1f ms", name, f.cpu_percent, f.wakes_per_second, f.f9_ms);
    if (&f != &floor && floor.cpu_percent > 0)
        std::printf("  = %.1f x the floor's CPU", f.cpu_percent / floor.cpu_percent);
    std::printf("\n");
}
}  // namespace

// How long a door whose caller never reads takes to end by itself.
void time_the_ending(Wiring w, const std::string& runtime_dir) {
    constexpr int limit_s = 180, most_s = 600;
    WiredDoor d(w, true, {{"GABBLERY_RUNTIME_DIR", runtime_dir}});
    if (!bring_into(d, State::never_reads)) {
        std::fprintf(stderr, "the door never reached the state\n");
        return;
    }
    const auto start = Clock::now();
    const e2e::ExitStatus exit = d.door->wait_exit(most_s * 1000);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (!exit.finished)
        std::printf("  %-6s still running after %d s (floor: the limit, %d s)\n", e2e::wiring_name(w).c_str(), most_s,
                    limit_s);
    else
        std::printf("  %-6s ended by itself after %.1f s, code %d (floor: the limit, %d s) = %.2f x the floor\n",
                    e2e::wiring_name(w).c_str(), took, exit.code, limit_s, took / limit_s);
    std::printf("         its screen says: %s\n", d.sysop.contains("Keyboard input time has expired!")
                                                      ? "Keyboard input time has expired!"
                                                      : "(no ending)");
}

int main(int argc, char** argv) {
    const TempDir runtime;
    const std::string runtime_dir = runtime.path.string();
    if (argc > 1 && std::string(argv[1]) == "ending") {
        std::printf("a caller who never reads, held from the last byte it took\n");
        for (const Wiring w : {Wiring::stdio, Wiring::tty})
            if (argc <= 2 || e2e::wiring_name(w) == argv[2]) time_the_ending(w, runtime_dir);
        return 0;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("held output, %d s per span (CPU of one core; wakes = voluntary sleeps)\n", seconds);
    for (const Wiring w : {Wiring::stdio, Wiring::tty}) {
        if (argc > 2 && e2e::wiring_name(w) != argv[2]) continue;
        std::printf("%s:\n", e2e::wiring_name(w).c_str());
        const Figures floor = measure(w, State::idle, seconds, runtime_dir);
        report("floor: idle at a key", floor, floor);
        report("caller never reads", measure(w, State::never_reads, seconds, runtime_dir), floor);
        report("XOFF and silence", measure(w, State::xoff, seconds, runtime_dir), floor);
    }
    return 0;
}
