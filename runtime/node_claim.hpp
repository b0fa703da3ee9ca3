// Taking the own node at start-up. The BBS decides which caller is on a
// node: an earlier door still alive there (its presence file's lock is
// held) is ended as a hang-up would end it, so that it does not go on
// unseen and unheard beside the new session. A presence name taken by
// anything but a regular file is found here too, before the caller is
// asked anything.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// What stands under `name` exactly when it is not a regular file ("a
// directory", ...); empty for a regular file or nothing.
std::string door_odd_entry(std::string_view name);

// How long an earlier door is given to end after its hang-up.
inline constexpr int earlier_door_wait_ms = 5000;

struct EarlierDoor {
    enum class Outcome { none, ended, still_running, unreachable };
    Outcome outcome = Outcome::none;
    int pid = 0;
    int error = 0;  // errno of a hang-up that could not be sent
};
// When a live door holds the presence file `name`: its process hung up
// (SIGHUP) and waited for, up to earlier_door_wait_ms.
EarlierDoor door_end_earlier_door(std::string_view name);

}  // namespace runtime
