// The sysop's keys, acted on from inside the door's waits.
#pragma once

#include <cstdint>

#include "platform/pc_keys.hpp"

namespace runtime {

// Scan codes of the sysop's keys.
namespace sysop_key = platform::pc_scan;

// Run by F10 (unless a sysop chat runs already) and Alt-D; null until the
// sysop functions are built in.
extern void (*&sysop_chat_hook)();
extern void (*&drop_to_dos_hook)();
// F4: the sysop's broadcast to the nodes in chat mode.
extern void (*&broadcast_hook)();
// Called with every key that door_read_key returns (the caller's activity).
extern void (*&key_activity_hook)();

// Acts on the extended key `scan`.
void sysop_key_act(std::uint8_t scan);
// While output to the caller is held: F6, F7, F9 and HOME act at once,
// taken out of the queue wherever they stand; the other keys keep their
// order for the next key wait.
void sysop_keys_act_while_held();
// An ordinary local key, or 0 once an extended key has been acted upon.
std::uint8_t door_read_local_key();

}  // namespace runtime
