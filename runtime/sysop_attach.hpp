// The door's console for sysops on other terminals (`gabblery attach`):
// offering it from the door, and the command that lists doors and attaches
// to one.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Offers the console on this door's socket. A door that cannot make its
// socket goes on without one.
void sysop_attach_start();
// Takes the socket away, after the last screen (the good-bye lines) has
// gone to the viewers; nothing when there is none.
void sysop_attach_stop();

// What the door is doing, for the list of doors ("main menu", "chat mode").
void door_set_activity(std::string_view what);
// Told of each change of what the door is doing.
extern void (*&activity_change_hook)(std::string_view what);
std::string door_activity();
// The name the other callers see (the alias), for the list of doors; until
// it is set, the drop file's name.
void door_set_caller_shown(std::string_view name);

// `gabblery attach [NODE | --pid PID]`; `args` are the words after
// "attach". Returns the exit code.
int attach_command(int argc, char** args);

}  // namespace runtime
