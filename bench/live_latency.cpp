// With live input, how long another node's chat line takes to reach a
// caller who is in the middle of typing a line, beside a caller who is
// idle: three doors in chat mode on one node directory, all with
// `live_input = yes`; node 1 posts, node 2 sits idle, node 3 has a line
// open (a few characters more before each post, so that it also wraps).
// Each line is timed from node 1's Enter to its appearance on node 2's and
// node 3's terminals. The idle caller's time is the floor: the same
// delivery without the redraw of a typed line. Goal: typing / idle <= 1.2.
//
//   bench_live [lines, default 50]
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/chat_doors.hpp"
#include "tests/e2e/harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;

using Node = ChatDoor;

// Waits until `text` shows on each of `watched`; the times in ms from
// `start`, or negative for one that never showed within `limit_ms`.
std::vector<double> time_arrival(const std::vector<Node*>& watched, const std::string& text, Clock::time_point start,
                                 int limit_ms) {
    std::vector<double> at(watched.size(), -1.0);
    for (;;) {
        std::vector<pollfd> fds;
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (at[i] < 0) fds.push_back({watched[i]->term.master_fd(), POLLIN, 0});
        if (fds.empty()) return at;
        ::poll(fds.data(), fds.size(), 5);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (at[i] >= 0) continue;
            watched[i]->term.drain();
            if (watched[i]->term.contains(text)) at[i] = ms;
        }
        if (ms > limit_ms) return at;
    }
}
}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    e2e::DoorSite site;
    const std::vector<std::unique_ptr<Node>> nodes = enter_chat_all(site, 3, 0, "live_input = yes\r\n");
    if (nodes.empty()) return 1;
    Node &one = *nodes[0], &idle = *nodes[1], &typist = *nodes[2];
    typist.term.send("t");
    if (!typist.door->wait_for(typist.term, "Type Message")) return 1;
    std::vector<double> to_idle, to_typist;
    std::size_t typed = 1;
    for (int i = 0; i < lines; ++i) {
        // The typist's line grows by three characters a round, up to a
        // full line and its bell.
        const std::string more = typed < 255 ? "abc" : "";
        typed += more.size();
        typist.term.send(more);
        typist.door->settle(20);
        for (auto& n : nodes) n->term.drain();
        const std::string text = "bench line " + std::to_string(i) + " end";
        one.term.send("b");
        if (!one.door->wait_for(one.term, "Type Message")) return 1;
        one.term.send(text.substr(1) + "\r");
        const auto at = time_arrival({&idle, &typist}, text, Clock::now(), 60000);
        if (at[0] < 0 || at[1] < 0) {
            std::fprintf(stderr, "line %d never arrived\n%s\n%s\n", i, idle.term.dump().c_str(),
                         typist.term.dump().c_str());
            return 1;
        }
        to_idle.push_back(at[0]);
        to_typist.push_back(at[1]);
        for (auto& n : nodes) n->door->settle(10);
    }
    // The typist's line is still open, drawn below the last line.
    const int header = typist.term.find_row("Type Message");
    if (header == 0 || header < typist.term.find_row("bench line " + std::to_string(lines - 1) + " end") ||
        !typist.term.contains("tabcabc")) {
        std::fprintf(stderr, "the typist's line is not on the screen\n%s\n", typist.term.dump().c_str());
        return 1;
    }
    const double idle_median = percentile(to_idle, 0.5), idle_p90 = percentile(to_idle, 0.9);
    const double typist_median = percentile(to_typist, 0.5), typist_p90 = percentile(to_typist, 0.9);
    std::printf("%d lines from node 1, with live input on every node:\n", lines);
    std::printf("  floor, to the idle caller:   median %8.3f ms, 90th %8.3f ms\n", idle_median, idle_p90);
    std::printf("  to the caller who is typing: median %8.3f ms, 90th %8.3f ms\n", typist_median, typist_p90);
    std::printf("  ratio typing / idle:         median %8.2f,    90th %8.2f (goal at most 1.2)\n",
                typist_median / idle_median, typist_p90 / idle_p90);
    return 0;
}
