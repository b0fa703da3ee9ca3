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

#include <string>
#include <string_view>
#include <vector>

#include "platform/node_bell_state.hpp"

namespace platform {

// Binds the bell at `path` (replacing a stale one) and makes it a source of
// the wait. Returns 0 or the errno that kept it from binding.
int bell_open(std::string_view path);
// Closes the bell and removes its name.
void bell_close();
bool bell_open_now();
// Closes the sockets kept to the bells rung before.
void bell_forget_rung();

// A line ring: this prefix, then a message's bytes. It comes before the
// message's file, so the recipient can show the line at once; a door that
// does not know it hears a ring that names no slot.
inline constexpr std::string_view bell_line_prefix = "\x02line\r\n";
// A relay ring asks its recipient to pass the line on, as a relayed ring,
// to the nodes it names, so that a line to many nodes is not rung to each
// in turn by one sender; a relayed ring says when it was first sent, so a
// recipient can tell one that came too late to be shown before its file.
// Doors that know neither hear a ring that names no slot.
inline constexpr std::string_view bell_relay_prefix = "\x02relay\r\n";
inline constexpr std::string_view bell_relayed_prefix = "\x02relayed\r\n";
// The longest line ring a bell takes whole.
inline constexpr std::size_t bell_ring_max = 1024;
// The rings since the last call (the first time after bell_open also
// every_slot, so that what came before the bell is looked at too).
BellRings bell_take_ring_slots();
// Whether the bell rang since the last call.
bool bell_take_rings();
// What the line, relay and relayed rings since the last take carried; the
// other rings stay for bell_take_ring_slots.
std::vector<BellLine> bell_take_lines();

// Rings the bell at `path` without waiting, naming `slot` (0: none); a bell
// nobody holds, or one whose queue of rings is full, is left as it is.
// Returns 0, or the errno of a ring refused for rights (EACCES, EPERM: the
// bell's group may not write it) or for want of a descriptor.
int bell_ring(std::string_view path, int slot = 0);
// Rings the bell at `path` with a line ring carrying `message` (at most
// bell_ring_max bytes with the prefix); as bell_ring otherwise.
int bell_ring_line(std::string_view path, std::string_view message);
// Rings the bell at `path` with a relay ring (`relay`) or a relayed ring
// whose header line is `header`, then `message`; as bell_ring otherwise,
// and `sent` says whether the ring went into a bell's queue.
int bell_ring_relay(std::string_view path, bool relay, std::string_view header, std::string_view message, bool& sent);

}  // namespace platform
