// The sysop's side of `gabblery attach`: the door's screen on this
// process's terminal, drawn by the local console's renderer, and the keys
// of that terminal sent to the door, decoded as the local console decodes
// them. The door's shell request runs the sysop's own shell here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class AttachEnd { detached, door_ended, terminal_gone, no_terminal };

// The key that detaches: Ctrl-].
inline constexpr std::uint8_t attach_detach_key = 0x1D;

// Shows the door on socket `fd` (its hello already read; `buffer` holds
// what came after it) until Ctrl-], the end of the door or of the terminal.
// `hint` goes on the row below the screen where the terminal has one. The
// terminal is handed back as it was found.
AttachEnd attach_view(int fd, std::string buffer, std::string_view hint);

}  // namespace platform
