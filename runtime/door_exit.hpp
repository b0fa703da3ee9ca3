// Endings of the door: every one runs the exit chain (the chat door's exit
// steps, then door_shutdown) through the platform's single halt path.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_report.hpp"

namespace runtime {

using ReportLevel = platform::ReportLevel;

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
// A remote caller is told so first, in one plain line on their own line
// (caller_cannot_start_line), and the console is never drawn there.
[[noreturn]] void door_startup_failure(std::string_view message);

// The caller's line is open, or the session is known to have none: from
// now on only an open line is told.
void door_caller_line_settled();

inline constexpr std::string_view caller_cannot_start_line =
    "\r\nThe chat door cannot start; the sysop has been told.\r\n";

// A start-up warning: the message on the local console, standard error (as
// a failure's) and the system log at warning priority; the door goes on.
void door_startup_warning(std::string_view message, ReportLevel level = ReportLevel::warning);

// One line to the system log and the GABBLERY_LOG file only, as
// "node N: " + line (the CP437 bullet as UTF-8).
void door_log(std::string_view line, ReportLevel level);

// Why a session ended, for the line that the system log gets at its end.
enum class SessionEnd { quit, sysop_key, kicked, time_limit, inactivity, carrier_lost, signal, error };
// Noted just before the ending it names; the first note stands, so that
// what the exit steps meet later does not hide the cause.
void door_note_end(SessionEnd why);
// The noted cause; without a note, an ending signal that arrived (SIGHUP
// from the kernel or from the door's own line is carrier lost), else quit.
SessionEnd door_end_cause();
// "quit", "sysop key", ..., "signal SIGTERM from process 12", "error 28".
std::string session_end_text(SessionEnd why, int signal, int sender, int error);
// session_end_text of this door's ending so far.
std::string door_end_text();

}  // namespace runtime
