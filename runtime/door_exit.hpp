// Endings of the door: every one runs the exit chain (the chat door's exit
// steps, then door_shutdown) through the platform's single halt path.
#pragma once

#include <string_view>

namespace runtime {

[[noreturn]] void door_halt(int code);

// A failed file operation: a one-line report on the local console, standard
// error and the system log, then the exit chain, and the error's code as
// exit status. Reported once: a failure that follows while the door ends
// (its exit steps meet the same broken directory) is not reported again,
// and the first one's code stays the exit status.
[[noreturn]] void door_fatal_io_error(int code, std::string_view action, std::string_view path);
// The code of the fatal I/O error that the door is ending with; 0 when it
// is ending for another reason, or not ending.
int door_fatal_error_code();

// Trouble that does not stop the door (a slot a neighbour blocked, a file
// it cannot delete): one line on standard error (unless that is the
// caller's line) and in the system log, the first time the same line comes.
void door_report_once(std::string_view message);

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
