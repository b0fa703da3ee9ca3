// Reports for a door that may have no screen: a start-up failure or a fatal
// error also goes to standard error and to the system log, where a sysop or
// the BBS can find it when nobody watches the door's console. Hosts without
// a system log get the same lines, and the sessions' starts and ends, in
// the file that GABBLERY_LOG names.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The system log call (openlog, syslog, closelog); tests put their own in.
using SyslogCall = void (*)(const char* ident, int priority, const std::string& text);
void set_syslog_call(SyslogCall call);  // nullptr: the real one

inline constexpr const char* syslog_ident = "gabblery";

// How much a report matters, as the system log ranks it.
enum class ReportLevel { error, warning, notice, info };

// `line` is UTF-8 without a line end. It goes to standard error, with a
// line end, unless standard error is the same file or device as one of
// `not_on` (the caller's line, or a terminal that shows it already), and,
// as "node N: " + line, to the system log and the GABBLERY_LOG file.
void report_to_host(std::string_view line, int node, std::span<const int> not_on,
                    ReportLevel level = ReportLevel::error);
// "node N: " + line to the system log and the GABBLERY_LOG file only.
void log_to_host(std::string_view line, int node, ReportLevel level);

// The GABBLERY_LOG line for `text`: the local time (ISO 8601 with its
// offset from UTC), the ident and process id, the text and a line end.
std::string log_file_line(std::string_view text, long epoch_seconds, int pid);

// Writes `bytes` whole to descriptor `fd` (the caller's line) as far as it
// takes them; a failing write is given up silently.
void write_to_descriptor(int fd, std::string_view bytes);

// Whether descriptors `a` and `b` name the same file or device; the
// controlling terminal opened as /dev/tty counts as its real device.
bool same_file(int a, int b);

}  // namespace platform
