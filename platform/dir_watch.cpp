/*
 * Turns inotify events on one directory into wake-ups of the platform wait. dir_watch_start
 * registers the inotify descriptor together with drain, which empties the event queue and says
 * whether anything in it concerns the watched prefix; dir_watch_stop undoes both. The two queries
 * at the end work without a watch and ask the file system afresh on each call.
 */
#include "platform/dir_watch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <string>

#include "platform/records.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
int& watch_fd = platform_records().dir_watch.fd;
std::string& watched_prefix = platform_records().dir_watch.prefix;

bool names_matter(const char* name) { return ::strncasecmp(name, watched_prefix.c_str(), watched_prefix.size()) == 0; }

// The events only wake the wait; what changed is found by looking. Other
// nodes' files do not wake it.
bool drain(int fd) {
    alignas(inotify_event) char buffer[4096];
    bool matters = false;
    ssize_t n = 0;
    // The descriptor is non-blocking, so once the queue is empty read fails and the loop ends
    // instead of hanging.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // An overflow means that events were lost, perhaps one with the prefix, so it counts
            // as a match.
            matters = matters || (e->mask & IN_Q_OVERFLOW) || (e->len > 0 && names_matter(e->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return matters;
}
}  // namespace

int dir_watch_start(std::string_view dir, std::string_view prefix) {
    dir_watch_stop();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return errno;
    const std::string path = dir.empty() ? std::string(".") : std::string(dir);
    if (::inotify_add_watch(fd, path.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    // Recorded only after both calls succeeded, so a failed start leaves no watch active.
    watch_fd = fd;
    watched_prefix = prefix;
    wait_add_source(fd, drain);
    return 0;
}

void dir_watch_stop() {
    if (watch_fd < 0) return;
    // Removed before the close, so that the wait never holds a descriptor number that is closed or
    // already reused.
    wait_remove_source(watch_fd);
    ::close(watch_fd);
    watch_fd = -1;
}

bool dir_watch_active() { return watch_fd >= 0; }

bool dir_changes_notified(std::string_view dir) {
    const std::string path = dir.empty() ? std::string(".") : std::string(dir);
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    // NFS, SMB, SMB2, CIFS, FUSE, 9P, Ceph, AFS (two), Coda, NCP, OCFS2, GFS2.
    constexpr unsigned long remote[] = {0x6969,     0x517B,     0xFE534D42, 0xFF534D42, 0x65735546,
                                        0x01021997, 0x00C36400, 0x5346414F, 0x6B414653, 0x73757245,
                                        0x564C,     0x7461636F, 0x01161970};
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    for (unsigned long r : remote)
        if (type == r) return false;
    return true;
}

}  // namespace platform

namespace platform {

long long dir_change_stamp(std::string_view dir) {
    const std::string path = dir.empty() ? std::string(".") : std::string(dir);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Adding, removing or renaming an entry moves this time; writing into an existing file does
    // not.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

}  // namespace platform
