// How long a chat line takes from one node to another: two doors in chat
// mode on one node directory; node 1 sends lines, and each is timed from
// its Enter key to its first appearance on node 2's terminal. Also the CPU
// that both doors use while they sit idle in chat mode.
//
//   bench_chat [lines, default 50]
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

bool enter_chat(e2e::DoorSite& site, Node& node, int n) {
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

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    e2e::DoorSite site;
    Node one, two;
    if (!enter_chat(site, one, 1) || !enter_chat(site, two, 2)) {
        std::fprintf(stderr, "the doors did not reach chat mode\n%s\n%s\n", one.term.dump().c_str(),
                     two.term.dump().c_str());
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < lines; ++i) {
        const std::string text = "bench line " + std::to_string(i) + " end";
        one.term.send("b");
        if (!one.door->wait_for(one.term, "Type Message")) return 1;
        one.term.send(text.substr(1) + "\r");
        const auto start = Clock::now();
        while (!two.term.contains(text)) {
            two.term.pump(50);
            one.term.drain();
            if (Clock::now() - start > std::chrono::seconds(5)) {
                std::fprintf(stderr, "line %d never arrived\n%s\n%s\n", i, one.term.dump().c_str(),
                             two.term.dump().c_str());
                return 1;
            }
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());

    one.door->settle(500);
    two.door->settle(500);
    const long before = cpu_ticks(one.door->pid()) + cpu_ticks(two.door->pid());
    const auto idle_start = Clock::now();
    while (Clock::now() - idle_start < std::chrono::seconds(10)) {
        one.term.pump(100);
        two.term.pump(100);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
    const long ticks = cpu_ticks(one.door->pid()) + cpu_ticks(two.door->pid()) - before;

    std::printf("chat line node 1 -> node 2: median %.2f ms, 90th %.2f ms, worst %.2f ms over %d lines\n",
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), lines);
    std::printf("idle in chat mode: %ld CPU ticks for both doors in %.1f s = %.3f %% of one CPU each\n", ticks, wall,
                50.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall);
    return 0;
}
