// The process: how an ending leaves the code that meets it, and the
// signals that end the door.
//
// An ending anywhere (a key, a lost carrier, a fatal error, a signal seen at
// a wait) throws Halted. Only main catches it; it then runs the ending
// steps in one written order (app/door_ending.cpp), with halting() true.
#pragma once

#include <string_view>

namespace platform {

// What ends the door, carrying its exit code.
struct Halted {
    int code;
};

// Ends the door with `code`: throws Halted.
[[noreturn]] void halt(int code);
// True while the ending steps run: waits stop holding the door for a caller
// who takes nothing, and a second fatal error is not reported again.
bool halting();
// The ending steps begin.
void halting_begin();

// No ending under way and no ending signal pending (for tests).
void process_reset();

// SIGHUP and SIGTERM end the door (exit code 0) at its next wait; SIGPIPE
// is ignored so that a write to a hung-up line fails instead of killing the
// door; SIGINT ends it the same way only while the break check is on. Fatal
// signals restore the terminal before the default action.
void install_signal_handlers();
// The console's Ctrl-Break check (on at start).
void set_break_check(bool on);
// The read end of a pipe that becomes readable when an ending signal
// arrives, for the platform wait; -1 before install_signal_handlers.
int signal_wake_fd();
// True once SIGHUP or SIGTERM has arrived.
bool termination_requested();
// The first ending signal that arrived (SIGHUP, SIGTERM, SIGINT); 0 for none.
int ending_signal();
// The process that sent it; 0 when it came from the kernel (a terminal's
// hang-up) or from the door itself (its line's hang-up).
int ending_signal_sender();
// "SIGHUP", "SIGTERM" or "SIGINT" for the signals that end the door; empty
// for any other.
std::string_view ending_signal_name(int signal);
bool is_hangup_signal(int signal);
// Halts with code 0 when SIGHUP or SIGTERM has arrived.
void halt_if_terminated();

// Restores the terminal from a signal handler: only async-signal-safe calls.
void set_emergency_restore(void (*restore)());

}  // namespace platform
