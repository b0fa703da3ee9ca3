// The sysop's status line on screen rows 24 and 25, and the session clock
// behind it. Drawn on the local console only; the caller never sees it.
#pragma once

#include <cstdint>

namespace runtime {

void status_line_show(bool clear);
std::int16_t time_on_minutes();
std::int16_t time_left_minutes();
void cursor_hide();
void cursor_show();

// Whole seconds since door_init on the monotonic clock: a clock step or
// summer time changes no span of the session.
std::int32_t session_seconds();
// Seconds from `mark` to `now`, both session seconds.
std::int32_t seconds_since(std::int32_t mark, std::int32_t now);

}  // namespace runtime
