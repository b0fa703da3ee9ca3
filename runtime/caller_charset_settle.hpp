// The caller's character set, settled once before the first screen.
#pragma once

namespace runtime {

// Decides runtime_state.caller_utf8 from door_config.options.charset. For
// `auto`, a remote caller with ANSI is asked: one two-byte character is
// written at the start of the row, then the cursor position is requested
// (ESC [6n); a report of column 2 means the terminal took it as one
// character. No report within a couple of seconds, or any other column,
// leaves CP437. The report is taken here; one that comes late is an escape
// sequence like a function key's, and dropped as one.
void settle_caller_charset();

}  // namespace runtime
