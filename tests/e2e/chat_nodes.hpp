// Copies of the door on nodes 1 to 3 of one node directory, each on its own
// terminal with a local caller from its own DOOR.SYS ("COM0:"; only node 1
// may kick), taken through the welcome and the main menu into chat mode.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "harness.hpp"

namespace e2e {

struct ChatNode {
    VirtualTerminal term;
    std::unique_ptr<DoorProcess> door;
};

struct ChatNodes : testing::Test {
    DoorSite site;
    std::array<ChatNode, 3> nodes;
    const std::array<std::string, 3> aliases{"Countess", "Amazing Grace", "Enigma"};
    // The node directory as the doors' configuration names it.
    std::string node_dir = site.node_dir.string() + "/";
    // Put after line 9 of every node's door.cfg.
    std::string option_lines;
    // Further option lines for one node's door.cfg, after those.
    std::array<std::string, 3> node_option_lines{};

    // Node n's own configuration and DOOR.SYS (a local caller, "COM0:").
    DoorOptions options_for(int n) {
        const auto dir = site.dir / ("node" + std::to_string(n));
        std::filesystem::create_directory(dir);
        std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", n, "Caller " + std::to_string(n));
        door_sys[10] = "Town " + std::to_string(n);
        door_sys[14] = n == 1 ? "100" : "10";  // only node 1 may kick
        door_sys[35] = aliases[static_cast<std::size_t>(n - 1)];
        write_file(dir / "DOOR.SYS", crlf_lines(door_sys));
        DoorConfig c = site.default_config();
        c.drop_dir = dir.string() + "/";
        c.node_dir = node_dir;
        c.option_lines = option_lines + node_option_lines[static_cast<std::size_t>(n - 1)];
        write_file(dir / "door.cfg", c.bytes());
        DoorOptions o = site.options(nodes[static_cast<std::size_t>(n - 1)].term);
        o.args = {(dir / "door.cfg").string()};
        return o;
    }
    ChatNode& node(int n) { return nodes[static_cast<std::size_t>(n - 1)]; }

    // Node n's door started: welcome, alias from the drop file, main menu.
    void enter_main_menu(int n) {
        ChatNode& x = node(n);
        x.door = std::make_unique<DoorProcess>(options_for(n));
        ASSERT_TRUE(x.door->wait_for(x.term, question));
        x.term.send("y");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please select your username"));
        x.term.send("2");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please enter your choice"));
    }
    // The main menu, then chat mode.
    void enter_chat(int n) {
        ASSERT_NO_FATAL_FAILURE(enter_main_menu(n));
        node(n).term.send("3");
        ASSERT_TRUE(node(n).door->wait_for(node(n).term, "You have entered Chat Mode"));
    }
    void say(int n, const std::string& text) {
        node(n).term.send(text.substr(0, 1));
        ASSERT_TRUE(node(n).door->wait_for(node(n).term, "Type Message, ENTER to abort"));
        node(n).term.send(text.substr(1) + "\r");
    }
    // From chat mode on node `from`, the kick of node `target` asked and
    // confirmed (the caller on `from` may kick).
    void kick(int from, int target) {
        ChatNode& x = node(from);
        x.term.send("/");
        ASSERT_TRUE(x.door->wait_for(x.term, "SysOp Only"));
        x.term.send("k");
        ASSERT_TRUE(x.door->wait_for(x.term, "Enter Node Number"));
        x.term.send(std::to_string(target) + "\r");
        ASSERT_TRUE(x.door->wait_for(x.term, "will kick the user off"));
        x.term.send("y");
    }
    bool has_message_for(int n) {
        for (const auto& e : std::filesystem::directory_iterator(site.node_dir))
            if (e.path().filename().string().rfind("Msg" + std::to_string(n) + ".", 0) == 0) return true;
        return false;
    }
};

}  // namespace e2e
