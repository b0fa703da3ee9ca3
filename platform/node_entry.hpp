// What stands under a node file's name when it is not a regular file: a
// neighbour's directory, link or FIFO there would make the door's own
// replacement of that name fail later, so start-up looks first.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "a directory", "a symbolic link", "a FIFO", "a socket" or "a device" for
// what `path` names exactly (not followed through a link); empty for a
// regular file or nothing at all.
std::string odd_entry_kind(std::string_view path);

}  // namespace platform
