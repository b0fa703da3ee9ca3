// Chat mode: one loop that scans the own node's message slots, then tests
// for a key and handles it. "/" opens the command menu, Enter alone does
// nothing, any other key starts a chat line to all nodes.
#pragma once

#include <cstdint>

namespace app {

// Returns when the caller chooses Q in the command menu.
void chat_mode();
void show_chat_banner();
void type_chat_message(std::uint8_t first_key);
void chat_command_menu();
void chat_help();

// The longest sleep between two scans while nothing wakes the door: the
// fallback for node directories without change notification.
inline constexpr int chat_rescan_ms = 100;
// Where only rings wake the door: how often it asks whether the directory
// changed without a ring.
inline constexpr int chat_stray_look_ms = 5000;

}  // namespace app
