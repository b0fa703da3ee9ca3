// A node's doorbell: a datagram socket bound under a hidden name in the
// node directory. A sender rings the recipient's bell after it has put a
// message into the recipient's slot, so that only the recipient wakes,
// instead of every door that watches the directory. A ring carries the slot
// it filled (its number in decimal), so that the recipient can go to its
// slots by name without listing the directory; any other ring (an empty
// one, an older door's) says "look at all your slots". Doors on other
// machines that share the directory cannot reach the socket; there the
// periodic look stays. The socket may be rung by its owner and, wherever
// the umask lets the group read node files, by the group (the doors of the
// group's other users); never by others.
#pragma once

#include <string_view>

namespace platform {

// Binds the bell at `path` (replacing a stale one) and makes it a source of
// the wait. Returns 0 or the errno that kept it from binding.
int bell_open(std::string_view path);
// Closes the bell and removes its name.
void bell_close();
bool bell_open_now();
// What the bell heard since the last take.
struct BellRings {
    bool rang = false;
    bool every_slot = false;  // a ring without a slot, or the bell was just opened
    int highest_slot = 0;     // the highest slot that a ring named
};
// The rings since the last call (the first time after bell_open also
// every_slot, so that what came before the bell is looked at too).
BellRings bell_take_ring_slots();
// Whether the bell rang since the last call.
bool bell_take_rings();

// Rings the bell at `path` without waiting, naming `slot` (0: none); a bell
// nobody holds, or one whose queue of rings is full, is left as it is.
// Returns 0, or the errno of a ring refused for rights (EACCES, EPERM: the
// bell's group may not write it) or for want of a descriptor.
int bell_ring(std::string_view path, int slot = 0);

}  // namespace platform
