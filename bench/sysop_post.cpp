// `gabblery post` beside the door's own post: N doors in chat mode on one
// node directory (254 unless told); each round node 1's caller posts a
// line, then `gabblery post` posts one, and each is timed from its start
// (the Enter key; the command's start) until every node shows it.
//
// The floor, measured the same way in the same run: what the command cannot
// do with less, done the simplest way: a program started and waited for
// (/bin/true), then one three-line file written and linked into a slot of
// each of N nodes in a directory of their presence files.
//
//   bench_post [rounds, default 10] [nodes, default 254, at most 254]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/chat_doors.hpp"
#include "tests/e2e/harness.hpp"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using Node = ChatDoor;

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The floor of one post to `nodes` nodes: a program started and waited
// for, and one file written and linked into a slot of each node.
double post_floor(const std::filesystem::path& dir, int nodes, int round) {
    const auto start = Clock::now();
    const pid_t pid = spawn({"/bin/true"});
    if (pid < 0 || wait_for(pid) != 0) return -1;
    const std::string temp = (dir / ".floor.tmp").string();
    const std::string bytes = "Automated System\r\nGabblery\r\nfloor line\r\n";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    ::close(fd);
    for (int n = 1; n <= nodes; ++n) {
        const std::string slot = (dir / ("Msg" + std::to_string(n) + "." + std::to_string(round + 1))).string();
        if (::link(temp.c_str(), slot.c_str()) != 0) return -1;
    }
    ::unlink(temp.c_str());
    const double ms = ms_since(start);
    for (int n = 1; n <= nodes; ++n)
        ::unlink((dir / ("Msg" + std::to_string(n) + "." + std::to_string(round + 1))).c_str());
    return ms;
}

// Waits until `text` shows on every one of `watched`; the time in ms from
// `start` until the last showed it, or negative after `limit_ms`.
double time_to_all(const std::vector<Node*>& watched, const std::string& text, Clock::time_point start, int limit_ms) {
    std::vector<bool> seen(watched.size(), false);
    std::size_t left = watched.size();
    while (left > 0) {
        std::vector<pollfd> fds;
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (!seen[i]) fds.push_back({watched[i]->term.master_fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (seen[i]) continue;
            watched[i]->term.drain();
            if (watched[i]->term.contains(text)) seen[i] = true, --left;
        }
        if (ms_since(start) > limit_ms) return -1;
    }
    return ms_since(start);
}

void report(const char* what, const std::vector<double>& v, double floor_median) {
    const double median = percentile(v, 0.5);
    std::printf("  %-34s median %8.2f ms (%6.2f x floor), worst %8.2f ms\n", what, median, median / floor_median,
                percentile(v, 1.0));
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int count = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 254) : 254;
    raise_descriptor_limit();
    e2e::DoorSite site;
    const std::vector<std::unique_ptr<Node>> nodes = enter_chat_all(site, count, count);
    if (nodes.empty()) return 1;
    const auto floor_dir = site.dir / "floor";
    std::filesystem::create_directory(floor_dir);
    for (int n = 1; n <= count; ++n) e2e::write_file(floor_dir / ("Whoson." + std::to_string(n)), "x\r\n\r\n0\r\n");

    std::vector<Node*> all, others;
    for (auto& n : nodes) all.push_back(n.get());
    others.assign(all.begin() + 1, all.end());
    Node& one = *nodes.front();
    const std::string cfg = chat_door_config(site, 1).string();
    std::vector<double> door_post, command_all, floor;
    for (int i = 0; i < rounds; ++i) {
        for (Node* n : all) n->term.drain();
        const std::string own = "door line " + std::to_string(i) + " end";
        one.term.send("d");
        if (!one.door->wait_for(one.term, "Type Message")) return 1;
        one.term.send(own.substr(1) + "\r");
        const double to_all = time_to_all(others, own, Clock::now(), 60000);
        if (to_all < 0) return std::fprintf(stderr, "the door's line %d never arrived everywhere\n", i), 1;
        door_post.push_back(to_all);
        ::usleep(50000);

        const std::string posted = "posted line " + std::to_string(i) + " end";
        const auto start = Clock::now();
        const pid_t pid = spawn({GABBLERY_BINARY, "post", posted, cfg});
        if (pid < 0) return std::fprintf(stderr, "gabblery post did not start\n"), 1;
        const double posted_all = time_to_all(all, posted, start, 60000);
        const int code = wait_for(pid);
        if (posted_all < 0 || code != 0)
            return std::fprintf(stderr, "gabblery post (exit %d) did not reach every node\n", code), 1;
        command_all.push_back(posted_all);
        ::usleep(50000);

        const double f = post_floor(floor_dir, count, i);
        if (f < 0) return std::fprintf(stderr, "the floor could not be measured\n"), 1;
        floor.push_back(f);
    }
    const double floor_median = percentile(floor, 0.5);
    std::printf("%d doors in chat mode, %d rounds:\n", count, rounds);
    std::printf("  %-34s median %8.2f ms, worst %8.2f ms\n", "floor (spawn + one file, N links):", floor_median,
                percentile(floor, 1.0));
    report("the door's own post, to all:", door_post, floor_median);
    report("gabblery post, to all:", command_all, floor_median);
    std::printf("  gabblery post / the door's own post: %.2f\n",
                percentile(command_all, 0.5) / percentile(door_post, 0.5));
    return 0;
}
