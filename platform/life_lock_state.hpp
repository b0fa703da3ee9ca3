// The life locks' record: the locks this door holds and what it learnt of
// other doors' files. It lives in the platform's records.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// A node file tested before, kept open by name on a local file system.
struct LifeLockSeen {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    int visible = -1;  // whether the writer's lock is visible here; -1 not yet read
};

// When this door last saw a lockless file's time of change move.
struct LifeLockTouched {
    dev_t dev = 0;
    ino_t ino = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t since_ms = 0;
};

struct LifeLockState {
    std::vector<int> held;
    std::map<std::string, LifeLockSeen, std::less<>> seen;
    std::map<std::string, bool, std::less<>> local_directory;
    std::map<std::string, LifeLockTouched, std::less<>> touched;
};

}  // namespace platform
