// A watch on one directory: the platform wait wakes as soon as a name
// appears in it (created, linked or moved in), so that a loop which looks
// at the directory between waits sees new files at once. Where the file
// system gives no change notification the watch is simply absent and the
// loop's own periodic look is all there is.
#pragma once

#include <string_view>

namespace platform {

// Watches `dir` (empty: the current directory) in place of any earlier
// watch. Returns 0 or the errno that kept the watch from starting.
int dir_watch_start(std::string_view dir);
void dir_watch_stop();
bool dir_watch_active();

}  // namespace platform
