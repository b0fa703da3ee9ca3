// The chat door's session: its own state and the helpers that its screens
// share (file tests, node-file names, the kick permission).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat_rules.hpp"
#include "runtime/counted_string.hpp"

namespace app {

struct SessionState {
    runtime::CountedString<25> alias;
    runtime::String255 conference_name;
    std::uint8_t last_key = 0;
    bool chat_quit_requested = false;  // set by the chat menu's Q
    bool list_aborted = false;         // set by Q at a list's pause
    bool node_dir_found = false;       // the start-up test found the node directory readable
    std::string last_private_sender;   // whom the chat menu's reply goes to
    IgnoreList ignored;
    std::string room;  // where rooms are on; empty until chat mode takes the first
    FloodWindow flood;
};

extern SessionState& session_state;

inline constexpr const char* door_title = "Gabblery v0.01";

// The program after door_init: never returns.
[[noreturn]] void session_run();

void read_door_settings();
// Lines 6 to 8 of door.cfg (the nine lines, checked) into door_config.
void apply_door_lines(const std::vector<std::string>& lines);
// Ends the door with a start-up failure naming the node directory when it
// does not exist or cannot be read.
void check_node_directory();
void welcome_screen();
[[noreturn]] void farewell_screen();
void node_files_sweep();
void door_exit_steps();

bool file_exists(std::string_view name);
void file_delete(std::string_view name);
bool caller_may_kick();

// A node's message slots are numbered 1 to highest_message_slot. A walk over
// them stops at the slot_miss_limit-th absent one.
inline constexpr int highest_message_slot = 999;
inline constexpr int slot_miss_limit = 15;
// The one walk over a node's slots from 1: `visit(slot)` false is a slot
// found absent. Once slot_miss_limit are absent (never reset), the walk
// stops at the first slot where `go_on(slot)` is false. Gives the slot it
// stopped at, highest_message_slot when it went through.
int walk_message_slots(const std::function<bool(int)>& visit, const std::function<bool(int)>& go_on);

std::string presence_file_name(int node);
std::string message_file_name(int node, int slot);
// node_dir + "Msg" + node + ".": what every message file of the node begins with.
std::string message_file_prefix(int node);
// The same for a node as the caller typed it (digits only by then).
std::string presence_file_name(std::string_view node_text);
std::string message_file_name(std::string_view node_text, int slot);
// What the node's hidden files begin with (its drafts, taken messages and
// its doorbell), so that its own sweep finds what a killed door left.
std::string node_hidden_prefix(std::string_view node_text);
// The hidden socket that wakes the node in chat mode.
std::string node_bell_name(std::string_view node_text);

// The sweep's walk over a node's message slots: tests slot 1 upwards and
// removes each present one; stops once 15 slots were missing in all, or
// after slot 999. Returns the last slot examined.
int sweep_message_slots(const std::function<bool(int)>& exists, const std::function<void(int)>& remove);

}  // namespace app
