// Stamps on node files for readers that run no door of their own (the
// sysop's `post` and `who`): whether a door holds a file's lock now, how
// long ago a file was last changed by the wall clock, a touch that sets
// that time to now, and the local date and time for a transcript.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether some process holds a write lock on the regular file `path` (never
// followed through a link); false for anything else or on any failure.
bool lock_held_on(std::string_view path);
// Milliseconds since the regular file `path` was last modified, by the
// wall clock (0 for a time ahead of it); nothing when it is no regular file.
std::optional<long long> file_age_ms(std::string_view path);
// Sets the modification time of `path` (not followed through a link) to
// now. Returns 0 or errno.
int file_touch(std::string_view path);
// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string local_date_time();

// A file that lines are appended to whole (O_APPEND, one write a line), so
// that the doors of several nodes share it: opened once, kept open.
// Returns the descriptor, or -errno; anything but a regular file is refused.
int append_file_open(std::string_view path);
// Returns 0 or errno; a short write counts as a failure.
int append_file_write(int fd, std::string_view line);
void append_file_close(int fd);

}  // namespace platform
