// The process behind a presence file's proof of life, found through /proc:
// a process that has the file open on a descriptor whose open file carries
// a write lock (/proc/<pid>/fdinfo lists the locks of that open file), and
// that runs this program (the same command name). Only such a process is
// ever signalled. Processes of other users are not
// visible to an ordinary user, and a door on another machine sharing the
// directory never is: then no holder is found.
#pragma once

#include <string_view>

namespace platform {

// Whether `pid` holds a write lock on the file with device `dev` and inode
// `ino` through one of its descriptors.
bool process_holds_write_lock(int pid, unsigned long dev, unsigned long ino);

struct HolderEnding {
    int pid = 0;         // 0: no holder found
    bool ended = false;  // it let go of the file within the wait
    int error = 0;       // errno of a signal that could not be sent
};
// Sends SIGHUP, which a door takes as its caller hanging up, to the process
// that holds the write lock on the file `path` (exactly as named), and
// SIGCONT in case it is stopped; waits up to `wait_ms` for it to let go.
HolderEnding hang_up_lock_holder(std::string_view path, int wait_ms);

}  // namespace platform
