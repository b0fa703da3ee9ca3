// How long a chat line takes from one node to another: N doors in chat
// mode on one node directory; node 1 sends lines, and each is timed from
// its Enter key to its appearance on node 2's and on node N's terminal (the
// last that node 1 posts to). Also the CPU that an idle door uses in chat
// mode.
//
//   bench_chat [lines, default 50] [nodes, default 2]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;

struct Node {
    e2e::VirtualTerminal term;
    std::unique_ptr<e2e::DoorProcess> door;
};

bool enter_chat(e2e::DoorSite& site, Node& node, int n, int nodes) {
    const auto dir = site.dir / ("node" + std::to_string(n));
    std::filesystem::create_directory(dir);
    std::vector<std::string> door_sys(36, "");
    door_sys[0] = "COM0:";
    door_sys[1] = "0";
    door_sys[3] = std::to_string(n);
    door_sys[9] = "Bench " + std::to_string(n);
    door_sys[14] = "10";
    door_sys[18] = "60";
    door_sys[19] = "GR";
    e2e::write_file(dir / "DOOR.SYS", e2e::crlf_lines(door_sys));
    e2e::DoorConfig c = site.default_config();
    c.drop_dir = dir.string() + "/";
    c.highest_node = std::to_string(nodes);
    e2e::write_file(dir / "door.cfg", c.bytes());
    e2e::DoorOptions o = site.options(node.term);
    o.args = {(dir / "door.cfg").string()};
    node.door = std::make_unique<e2e::DoorProcess>(o);
    const auto step = [&](std::string_view wait_for, const char* key) {
        if (!node.door->wait_for(node.term, wait_for)) return false;
        node.term.send(key);
        return true;
    };
    return step(e2e::question, "y") && step("Please select your username", "1") &&
           step("Please enter your choice", "3") && node.door->wait_for(node.term, "You have entered Chat Mode");
}
}  // namespace

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int count = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 64) : 2;
    e2e::DoorSite site;
    std::vector<std::unique_ptr<Node>> nodes;
    for (int n = 1; n <= count; ++n) {
        nodes.push_back(std::make_unique<Node>());
        if (!enter_chat(site, *nodes.back(), n, count)) {
            std::fprintf(stderr, "node %d did not reach chat mode\n%s\n", n, nodes.back()->term.dump().c_str());
            return 1;
        }
    }
    Node& one = *nodes.front();
    Node& two = *nodes[1];
    Node& last = *nodes.back();
    const auto drain_all = [&] {
        for (auto& n : nodes) n->term.drain();
    };
    std::vector<double> to_two, to_last;
    for (int i = 0; i < lines; ++i) {
        const std::string text = "bench line " + std::to_string(i) + " end";
        one.term.send("b");
        if (!one.door->wait_for(one.term, "Type Message")) return 1;
        one.term.send(text.substr(1) + "\r");
        const auto start = Clock::now();
        bool seen_two = false, seen_last = false;
        while (!seen_two || !seen_last) {
            two.term.pump(5);
            drain_all();
            const auto now = Clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - start).count();
            if (!seen_two && two.term.contains(text)) seen_two = true, to_two.push_back(ms);
            if (!seen_last && last.term.contains(text)) seen_last = true, to_last.push_back(ms);
            if (now - start > std::chrono::seconds(5)) {
                std::fprintf(stderr, "line %d never arrived\n%s\n%s\n", i, two.term.dump().c_str(),
                             last.term.dump().c_str());
                return 1;
            }
        }
    }

    for (auto& n : nodes) n->door->settle(200);
    long before = 0;
    for (auto& n : nodes) before += cpu_ticks(n->door->pid());
    const auto idle_start = Clock::now();
    while (Clock::now() - idle_start < std::chrono::seconds(10)) {
        two.term.pump(100);
        drain_all();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
    long ticks = -before;
    for (auto& n : nodes) ticks += cpu_ticks(n->door->pid());

    std::printf("%d nodes, %d lines from node 1:\n", count, lines);
    std::printf("  to node 2:  median %.2f ms, 99th %.2f ms, worst %.2f ms\n", percentile(to_two, 0.5),
                percentile(to_two, 0.99), percentile(to_two, 1.0));
    std::printf("  to node %d: median %.2f ms, 99th %.2f ms, worst %.2f ms\n", count, percentile(to_last, 0.5),
                percentile(to_last, 0.99), percentile(to_last, 1.0));
    std::printf("idle in chat mode: %ld CPU ticks for %d doors in %.1f s = %.3f %% of one CPU each\n", ticks, count,
                wall, 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall / count);
    return 0;
}
