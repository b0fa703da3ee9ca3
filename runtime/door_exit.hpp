// Endings of the door: every one runs the exit chain (the chat door's exit
// steps, then door_shutdown) through the platform's single halt path.
#pragma once

#include <string_view>

namespace runtime {

[[noreturn]] void door_halt(int code);

// A failed file operation: a one-line report on the local console, standard
// error and the system log (once, however often the same failure comes
// back while the door ends), then the exit chain, and the error's code as
// exit status.
[[noreturn]] void door_fatal_io_error(int code, std::string_view action, std::string_view path);

void door_install_exit_handler(void (*handler)());

// The console's Ctrl-Break check: whether an interrupt (Ctrl-C, SIGINT)
// ends the door.
void door_set_break_check(bool on);

// A start-up failure: two bells, the message and a line end on the local
// console (never to the caller), the message also on standard error and in
// the system log, then the exit chain with exit code 0.
[[noreturn]] void door_startup_failure(std::string_view message);

// A start-up problem the door runs on after: the message and a line end on
// the local console (never to the caller), also on standard error and in
// the system log.
void door_startup_notice(std::string_view message);

}  // namespace runtime
