// How much CPU a door uses while it waits for a key, and how fast it reacts
// to one. Starts the real door on a pseudo-terminal at its welcome
// question, reads its CPU time from /proc over an idle span, then times
// HOME presses (each redraws the status line) from key to first byte back.
//
//   bench_idle [idle seconds, default 10]
#include <poll.h>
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

double key_latency_ms(e2e::VirtualTerminal& term) {
    term.drain();
    const std::size_t before = term.raw().size();
    const auto start = Clock::now();
    term.send("\x1b[H");  // HOME
    while (term.raw().size() == before) term.pump(100);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    e2e::DoorSite site;
    e2e::VirtualTerminal term;
    e2e::DoorProcess door(site.options(term));
    if (!door.wait_for(term, std::string(e2e::question))) {
        std::fprintf(stderr, "the door never showed its question\n%s\n", term.dump().c_str());
        return 1;
    }
    door.settle(500);

    const long ticks_before = cpu_ticks(door.pid());
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(idle_seconds)) term.pump(200);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const long ticks = cpu_ticks(door.pid()) - ticks_before;
    const double cpu_percent = 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;

    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) latencies.push_back(key_latency_ms(term));
    std::sort(latencies.begin(), latencies.end());

    std::printf("idle: %ld CPU ticks in %.1f s = %.3f %% of one CPU\n", ticks, wall, cpu_percent);
    std::printf("key to screen: median %.2f ms, worst %.2f ms over %zu HOME presses\n", latencies[latencies.size() / 2],
                latencies.back(), latencies.size());
    door.kill(SIGTERM);
    door.wait_exit();
    return 0;
}
