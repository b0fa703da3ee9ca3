// How long a chat line takes from one node to another: N doors in chat
// mode on one node directory; node 1 sends lines, and each is timed from
// its Enter key to its appearance on node 2's and on node N's terminal (the
// last that node 1 posts to). Also the CPU that an idle door uses in chat
// mode.
//
// The floor, measured the same way in the same run: one file handed from
// this process to a child that waits on inotify (temporary file, link,
// notification, read, delete), timed until the child says it has read it.
//
//   bench_chat [lines, default 50] [nodes, default 2, at most 255]
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
    std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", n, "Bench " + std::to_string(n));
    door_sys[14] = "10";
    e2e::write_file(dir / "DOOR.SYS", crlf_lines(door_sys));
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

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The floor: `lines` one-way handoffs of a three-line file to a child.
std::vector<double> handoff_floor(const std::filesystem::path& dir, int lines) {
    std::filesystem::create_directory(dir);
    int back[2];
    if (::pipe(back) != 0) return {};
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    const std::string target = (dir / "Msg2.1").string();
    const std::string temp = (dir / ".handoff.tmp").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(back[0]);
        alignas(inotify_event) char events[4096];
        for (int i = 0; i < lines; ++i) {
            for (;;) {  // woken by the temporary file too: look for the target
                if (::read(watch, events, sizeof events) <= 0) ::_exit(1);
                const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                char text[512];
                const ssize_t n = ::read(fd, text, sizeof text);
                ::close(fd);
                ::unlink(target.c_str());
                if (n > 0 && ::write(back[1], "x", 1) != 1) ::_exit(1);
                break;
            }
        }
        ::_exit(0);
    }
    ::close(back[1]);
    ::close(watch);
    std::vector<double> ms;
    const std::string bytes = "Bench 1\r\nLocal Logon\r\nbench line 0 end\r\n";
    for (int i = 0; i < lines; ++i) {
        ::usleep(2000);
        const auto start = Clock::now();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) break;
        ::close(fd);
        if (::link(temp.c_str(), target.c_str()) != 0) break;
        ::unlink(temp.c_str());
        char c;
        if (::read(back[0], &c, 1) != 1) break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ::close(back[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return ms;
}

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

void report(const char* what, const std::vector<double>& v, double floor_median, double floor_p99) {
    const double median = percentile(v, 0.5), p99 = percentile(v, 0.99);
    std::printf("  %-14s median %8.2f ms (%6.1f x floor), 99th %8.2f ms (%6.1f x floor), worst %8.2f ms\n", what,
                median, median / floor_median, p99, p99 / floor_p99, percentile(v, 1.0));
}
}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int count = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 255) : 2;
    // Each door holds a pseudo-terminal here.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    e2e::DoorSite site;
    const std::vector<double> floor = handoff_floor(site.dir / "floor", std::max(lines, 200));
    if (floor.empty()) {
        std::fprintf(stderr, "the floor could not be measured\n");
        return 1;
    }
    std::vector<std::unique_ptr<Node>> nodes;
    for (int n = 1; n <= count; ++n) {
        nodes.push_back(std::make_unique<Node>());
        if (!enter_chat(site, *nodes.back(), n, count)) {
            std::fprintf(stderr, "node %d did not reach chat mode\n%s\n", n, nodes.back()->term.dump().c_str());
            return 1;
        }
    }
    Node& one = *nodes.front();
    const auto drain_all = [&] {
        for (auto& n : nodes) n->term.drain();
    };
    std::vector<double> to_two, to_last;
    for (int i = 0; i < lines; ++i) {
        drain_all();
        const std::string text = "bench line " + std::to_string(i) + " end";
        one.term.send("b");
        if (!one.door->wait_for(one.term, "Type Message")) return 1;
        one.term.send(text.substr(1) + "\r");
        const auto at = time_arrival({nodes[1].get(), nodes.back().get()}, text, Clock::now(), 60000);
        if (at[0] < 0 || at[1] < 0) {
            std::fprintf(stderr, "line %d never arrived\n%s\n%s\n", i, nodes[1]->term.dump().c_str(),
                         nodes.back()->term.dump().c_str());
            return 1;
        }
        to_two.push_back(at[0]);
        to_last.push_back(at[1]);
        // Each line is timed alone: every node has shown the last one and
        // settled before the next is sent.
        std::vector<Node*> rest;
        for (auto& n : nodes)
            if (n.get() != &one) rest.push_back(n.get());
        time_arrival(rest, text, Clock::now(), 10000);
        ::usleep(20000);
    }

    for (int round = 0; round < 4; ++round) {
        drain_all();
        ::usleep(50000);
    }
    long before = 0;
    for (auto& n : nodes) before += cpu_ticks(n->door->pid());
    const auto idle_start = Clock::now();
    while (Clock::now() - idle_start < std::chrono::seconds(10)) {
        ::usleep(100000);
        drain_all();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
    long ticks = -before;
    for (auto& n : nodes) ticks += cpu_ticks(n->door->pid());

    const double floor_median = percentile(floor, 0.5), floor_p99 = percentile(floor, 0.99);
    std::printf("%d nodes, %d lines from node 1:\n", count, lines);
    std::printf("  %-14s median %8.3f ms, 99th %8.3f ms (%zu handoffs)\n", "floor:", floor_median, floor_p99,
                floor.size());
    report("to node 2:", to_two, floor_median, floor_p99);
    report(("to node " + std::to_string(count) + ":").c_str(), to_last, floor_median, floor_p99);
    std::printf("idle in chat mode: %ld CPU ticks for %d doors in %.1f s = %.4f %% of one CPU each\n", ticks, count,
                wall, 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall / count);
    return 0;
}
