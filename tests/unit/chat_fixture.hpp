// Several simulated nodes of the chat door sharing one real node directory
// in a scratch folder. A test plays one node at a time (become), writes
// other nodes' files directly, and reads what the door left there.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../temp_dir.hpp"
#include "app/session.hpp"
#include "door_fixture.hpp"
#include "live_node.hpp"
#include "platform/life_lock.hpp"
#include "runtime/door.hpp"
#include "runtime/file_ops.hpp"

using namespace app;

// Thrown when a test's door waits on with nothing left to feed it.
struct Stuck {};

class ChatFixture : public DoorFixture {
protected:
    TempDir dir;
    std::map<int, std::unique_ptr<LiveNode>> live;  // the doors of online()

    void SetUp() override {
        DoorFixture::SetUp();
        session_state = SessionState{};
        session_state.conference_name = "General CHAT Area";
        session_state.node_dir_found = true;  // past the start-up test
        door_config.node_dir = dir.prefix();
        door_config.highest_node = 3;
        door_config.kick_level = 100;
        become(1, "Ann", "Cape Town");
        // Idle waits advance the fake clock; a test whose keys ran out ends
        // here instead of spinning for ever.
        fake_clock.at(30 * 60'000, [] { throw Stuck{}; });
    }

    static void become(int node, const std::string& alias, const std::string& location) {
        caller_info.node_number = static_cast<std::int16_t>(node);
        session_state.alias = alias;
        caller_info.user_location = location;
    }
    // A remote caller: everything the door writes also lands in line.sent.
    void go_remote() { caller_info.baud_rate = 2400; }

    void online(int node, const std::string& alias, const std::string& location = "", const std::string& speed = "0") {
        dir.write("Whoson." + std::to_string(node), alias + "\r\n" + location + "\r\n" + speed + "\r\n");
        live[node] = std::make_unique<LiveNode>(dir.file("Whoson." + std::to_string(node)));
        mark_life(*live[node]);
    }
    // What a door leaves on its presence file beside its lock: the mark
    // that shows readers on this machine that they would see the lock.
    static void mark_life(const LiveNode& n) { ASSERT_EQ(platform::life_mark_write(n.fd), 0); }
    // A message put into a slot of the own node by another door, which
    // rings the node's bell as a sender does.
    void arrive(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        door_bell_ring(node_bell_name(std::to_string(caller_info.node_number)));
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) all.insert(e.path().filename().string());
        return all;
    }

    // Rows 1 to 23 as text, one line each.
    // The chat window's rows.
    static std::string screen_text() { return DoorFixture::screen_text(23); }
    // Row `row` with the attribute written as {XX} wherever it changes.
    static std::string runs(int row) {
        const std::string text = row_text(row);
        std::string out;
        int last = -1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto& cell = screen().at(static_cast<int>(i) + 1, row);
            if (cell.attr != last) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "{%02X}", cell.attr);
                out += buf;
                last = cell.attr;
            }
            out.push_back(static_cast<char>(cell.ch));
        }
        return out;
    }
    // What a remote caller received, without colour and screen sequences,
    // CR LF turned into "\n".
    std::string transcript() const {
        std::string out;
        const std::string& s = line.sent;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < s.size() && !(s[j] >= '@' && s[j] <= '~')) ++j;
                i = j;
                continue;
            }
            if (s[i] == '\r') continue;
            out.push_back(s[i]);
        }
        return out;
    }
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};
