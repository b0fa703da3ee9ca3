// Node-file stamps for the sysop's commands and the node's own doing file,
// and the transcript's file: the door kit's side of platform/node_stamp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// Whether the door of the presence file `name` (exactly as listed) is alive,
// as a process that runs no door of its own can tell: its lock is seen, or
// (where a lock could be invisible) the file was touched within the time a
// live door touches it; a door that ended without its exit steps is gone.
bool door_presence_alive_here(std::string_view name);

std::optional<long long> door_file_age_ms(std::string_view name);
int door_file_touch(std::string_view name);
std::string door_local_date_time();

int door_append_open(std::string_view path);  // descriptor, or -errno
int door_append_line(int fd, std::string_view line);
void door_append_close(int fd);

}  // namespace runtime
