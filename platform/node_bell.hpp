// A node's doorbell: a datagram socket bound under a hidden name in the
// node directory. A sender rings the recipient's bell after it has put a
// message into the recipient's slot, so that only the recipient wakes,
// instead of every door that watches the directory. A ring carries nothing;
// it only says "look at your slots". Doors on other machines that share the
// directory cannot reach the socket; there the periodic look stays.
#pragma once

#include <string_view>

namespace platform {

// Binds the bell at `path` (replacing a stale one) and makes it a source of
// the wait. Returns 0 or the errno that kept it from binding.
int bell_open(std::string_view path);
// Closes the bell and removes its name.
void bell_close();
bool bell_open_now();
// Whether the bell rang since the last call (true the first time after
// bell_open, so that what came before it is looked at too).
bool bell_take_rings();

// Rings the bell at `path` without waiting; a bell nobody holds, or one
// whose rings are still unread, is left as it is.
void bell_ring(std::string_view path);

}  // namespace platform
