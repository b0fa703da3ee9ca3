// The process: the exit-handler chain and the single halt path, and the
// signals that end the door through it.
//
// Every ending runs the chain from the most recently installed handler to
// the first. A handler is removed before it runs, so a halt from inside a
// handler (a fatal error in the door's exit steps) goes on with the handlers
// below it and never runs the failing one twice.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

using ExitHandler = void (*)();

void exit_chain_push(ExitHandler handler);
// Removes the most recently installed handler and returns it (nullptr when
// the chain is empty).
ExitHandler exit_chain_pop();
ExitHandler exit_chain_top();
void exit_chain_clear();

// Runs the exit chain, then ends the process with `code`.
[[noreturn]] void halt(int code);
// True once halt has begun: the door is ending.
bool halting();

// What ends the process once the chain has run. Tests replace it with one
// that throws, so that endings can be observed in-process.
using Terminator = std::function<void(int code)>;
void set_terminator(Terminator terminator);

// Called just before the process ends, after the chain (the console uses
// it to hand the terminal back).
void set_final_hook(void (*hook)());

// SIGHUP and SIGTERM end the door through the chain (exit code 0) at its
// next wait; SIGPIPE is ignored so that a write to a hung-up line fails
// instead of killing the door; SIGINT ends it the same way only while the
// break check is on. Fatal signals restore the terminal before the default
// action.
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
// Halts with code 0 when SIGHUP or SIGTERM has arrived.
void halt_if_terminated();

// Restores the terminal from a signal handler: only async-signal-safe calls.
void set_emergency_restore(void (*restore)());

}  // namespace platform
