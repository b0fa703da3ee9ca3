// The platform layer's mutable records, all in one record for the process:
// each module keeps its own state here, so that platform_reset can put every
// one of them back as a fresh process has it. What a signal handler reads
// stays beside its handler (process.cpp, tty_terminal.cpp,
// attach_viewer.cpp), since a handler may touch only what is safe there.
#pragma once

#include <sys/resource.h>

#include <string>

#include "platform/attach_server_state.hpp"
#include "platform/console_record.hpp"
#include "platform/life_lock_state.hpp"
#include "platform/node_bell_state.hpp"
#include "platform/wait_state.hpp"

namespace platform {

struct Clock;
struct AttachView;

struct DirWatchState {
    int fd = -1;
    std::string prefix;  // the names that matter start so, in any case
};

struct PublishState {
    unsigned long hidden_counter = 0;  // the hidden names made so far
    std::string owner_tag;
};

struct PlatformRecords {
    LocalConsole console;
    AttachServerState attach_server;
    AttachView* attach_view = nullptr;  // the view attach shows, for the wait's drains
    Clock* clock = nullptr;             // nullptr: the real one
    // The soft descriptor limit before the last raise; 0 before any.
    rlim_t soft_limit_before = 0;
    DirWatchState dir_watch;
    void (*syslog_call)(const char* ident, int priority, const std::string& text) = nullptr;  // nullptr: the real one
    LifeLockState life_lock;
    NodeBellState bell;
    bool halting = false;
    PublishState publish;
    WaitState wait;
};

// Inline, so that the hot paths that reach their state through it pay no
// call across files.
inline PlatformRecords& platform_records() {
    static PlatformRecords records;
    return records;
}

}  // namespace platform
