#include "runtime/node_stamp.hpp"

#include "platform/files.hpp"
#include "platform/life_lock.hpp"
#include "platform/node_stamp.hpp"

namespace runtime {

bool door_presence_alive_here(std::string_view name) {
    const platform::Life life = platform::life_lock_test(name);
    if (life == platform::Life::absent || life == platform::Life::gone) return false;
    if (platform::lock_held_on(name)) return true;
    // No lock seen, and none known to be visible: a one-shot reader cannot
    // watch the file stand still, so it goes by the age of the last touch.
    const std::optional<long long> age = platform::file_age_ms(name);
    return age && *age < platform::life_stale_ms;
}

std::optional<long long> door_file_age_ms(std::string_view name) { return platform::file_age_ms(name); }
int door_file_touch(std::string_view name) { return platform::file_touch(name); }
std::string door_local_date_time() { return platform::local_date_time(); }

int door_append_open(std::string_view path) { return platform::append_file_open(platform::resolve_path(path)); }
int door_append_line(int fd, std::string_view line) { return platform::append_file_write(fd, line); }
void door_append_close(int fd) { platform::append_file_close(fd); }

}  // namespace runtime
