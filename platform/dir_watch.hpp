// A watch on one directory: the platform wait wakes as soon as a name that
// begins with a given prefix (in any letter case) appears in it (created,
// linked, moved in or written), so that a loop which looks at the directory
// between waits sees its new files at once, and sleeps through the others. Where the file
// system gives no change notification the watch is simply absent and the
// loop's own periodic look is all there is.
#pragma once

#include <string_view>

namespace platform {

// Watches `dir` (empty: the current directory) for names beginning with
// `prefix` (empty: every name), in place of any earlier watch. Returns 0 or
// the errno that kept the watch from starting.
int dir_watch_start(std::string_view dir, std::string_view prefix = {});
void dir_watch_stop();
bool dir_watch_active();

// Whether every change in `dir` (empty: the current directory) reaches this
// machine's change notification. Not on network and FUSE file systems,
// where other machines' writes (or the daemon's) raise no event here.
bool dir_changes_notified(std::string_view dir);
// The time of the last change to `dir`'s entries, in nanoseconds (-1 when
// it cannot be read): one stat, to learn whether a look is worth it.
long long dir_change_stamp(std::string_view dir);

}  // namespace platform
