// CPU that a door uses while the sysop's functions sit idle: split-screen
// sysop chat (F10) with nobody typing, then the sysop's shell (Alt-D) with
// a shell that only sleeps. The door's own CPU time is read from /proc.
//
//   bench_sysop [seconds per phase, default 10]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;

double idle_percent(e2e::DoorProcess& door, e2e::VirtualTerminal& term, int seconds, long& ticks) {
    door.settle(300);
    const long before = cpu_ticks(door.pid());
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) term.pump(200);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    ticks = cpu_ticks(door.pid()) - before;
    return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    e2e::DoorSite site;
    const auto shell = site.dir / "sleepy-shell";
    e2e::write_file(shell, "#!/bin/sh\nsleep " + std::to_string(seconds + 2) + "\n");
    ::chmod(shell.c_str(), 0755);

    e2e::VirtualTerminal term;
    e2e::DoorOptions o = site.options(term);
    o.env = {{"GABBLERY_CONSOLE", "tty"}, {"SHELL", shell.string()}};
    e2e::DoorProcess door(o);
    if (!door.wait_for(term, std::string(e2e::question))) {
        std::fprintf(stderr, "the door never showed its question\n%s\n", term.dump().c_str());
        return 1;
    }

    term.send("\x1b[21~");  // F10
    if (!door.wait_for(term, " Chat Mode ")) return 1;
    long chat_ticks = 0;
    const double chat = idle_percent(door, term, seconds, chat_ticks);
    term.send("\x1b");  // ESC ends the chat
    if (!door.wait_for(term, std::string(e2e::question))) return 1;

    term.send("\x1b"
              "d");  // Alt-D
    if (!door.wait_for(term, "Type EXIT to return to the door")) return 1;
    long shell_ticks = 0;
    const double in_shell = idle_percent(door, term, seconds, shell_ticks);

    std::printf("sysop chat, nobody typing: %ld CPU ticks in %d s = %.3f %% of one CPU\n", chat_ticks, seconds, chat);
    std::printf("sysop's shell running:     %ld CPU ticks in %d s = %.3f %% of one CPU\n", shell_ticks, seconds,
                in_shell);
    door.kill(SIGTERM);
    door.wait_exit();
    return 0;
}
