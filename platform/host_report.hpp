// Reports for a door that may have no screen: a start-up failure or a fatal
// error also goes to standard error and to the system log, where a sysop or
// the BBS can find it when nobody watches the door's console.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The system log call (openlog, syslog, closelog); tests put their own in.
using SyslogCall = void (*)(const char* ident, int priority, const std::string& text);
void set_syslog_call(SyslogCall call);  // nullptr: the real one

inline constexpr const char* syslog_ident = "gabblery";

// `line` is UTF-8 without a line end. It goes to standard error, with a
// line end, unless standard error is the same file or device as one of
// `not_on` (the caller's line, or a terminal that shows it already), and to
// the system log at error priority as "node N: " + line.
void report_to_host(std::string_view line, int node, std::span<const int> not_on);

// Whether descriptors `a` and `b` name the same file or device; the
// controlling terminal opened as /dev/tty counts as its real device.
bool same_file(int a, int b);

}  // namespace platform
