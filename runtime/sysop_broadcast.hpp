// F4: the sysop's one-line broadcast. The prompt takes the last row of the
// door's area on the local console only (an attached sysop sees it too; the
// caller's screen is untouched) and reads the sysop's keys; Enter hands the
// line to broadcast_deliver_hook, an empty line sends nothing, and the
// console's screen comes back as it was.
#pragma once

#include <string_view>

namespace runtime {

extern void (*&broadcast_deliver_hook)(std::string_view text);
inline constexpr std::string_view broadcast_prompt = " Broadcast to chat: ";

void sysop_broadcast();

}  // namespace runtime
