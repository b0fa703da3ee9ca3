// What the chat benchmarks share: a door on its own terminal, taken into
// chat mode with a drop file and a door.cfg of its own on one node
// directory, and percentiles of the timings.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness.hpp"

struct ChatDoor {
    e2e::VirtualTerminal term;
    std::unique_ptr<e2e::DoorProcess> door;
};

// The door.cfg of node `n` in `site`.
inline std::filesystem::path chat_door_config(const e2e::DoorSite& site, int n) {
    return site.dir / ("node" + std::to_string(n)) / "door.cfg";
}

using DoorEnv = std::vector<std::pair<std::string, std::string>>;

// Starts node `n` (line 6 `highest_node` unless 0, then the site's) with
// `option_lines` after line 9 and `env` in its environment, and walks it
// into chat mode.
inline bool enter_chat(e2e::DoorSite& site, ChatDoor& node, int n, int highest_node = 0,
                       const std::string& option_lines = {}, const DoorEnv& env = {}) {
    const auto dir = site.dir / ("node" + std::to_string(n));
    std::filesystem::create_directory(dir);
    std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", n, "Bench " + std::to_string(n));
    door_sys[14] = "10";
    e2e::write_file(dir / "DOOR.SYS", crlf_lines(door_sys));
    e2e::DoorConfig c = site.default_config();
    c.drop_dir = dir.string() + "/";
    if (highest_node != 0) c.highest_node = std::to_string(highest_node);
    c.option_lines = option_lines;
    e2e::write_file(dir / "door.cfg", c.bytes());
    e2e::DoorOptions o = site.options(node.term);
    o.args = {chat_door_config(site, n).string()};
    o.env = env;
    node.door = std::make_unique<e2e::DoorProcess>(o);
    const auto step = [&](std::string_view wait_for, const char* key) {
        if (!node.door->wait_for(node.term, wait_for)) return false;
        node.term.send(key);
        return true;
    };
    return step(e2e::question, "y") && step("Please select your username", "1") &&
           step("Please enter your choice", "3") && node.door->wait_for(node.term, "You have entered Chat Mode");
}

// Doors 1 to `count` walked into chat mode as enter_chat does; none, with
// the screen of the one that did not get there on standard error, when one
// did not.
inline std::vector<std::unique_ptr<ChatDoor>> enter_chat_all(e2e::DoorSite& site, int count, int highest_node = 0,
                                                             const std::string& option_lines = {},
                                                             const DoorEnv& env = {}) {
    std::vector<std::unique_ptr<ChatDoor>> doors;
    for (int n = 1; n <= count; ++n) {
        doors.push_back(std::make_unique<ChatDoor>());
        if (!enter_chat(site, *doors.back(), n, highest_node, option_lines, env)) {
            std::fprintf(stderr, "node %d did not reach chat mode\n%s\n", n, doors.back()->term.dump().c_str());
            return {};
        }
    }
    return doors;
}

// Each door holds a pseudo-terminal: the soft limit of descriptors goes up
// to the hard one.
inline void raise_descriptor_limit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The p-th fraction of `v` (0.5 the median, 1 the worst); 0 when empty.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}
