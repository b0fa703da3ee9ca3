#include "platform/life_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/descriptors.hpp"
#include "platform/dir_watch.hpp"
#include "platform/files.hpp"
#include "platform/records.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
std::vector<int>& held = platform_records().life_lock.held;

// Node files tested before, kept open by name on local file systems: while
// the name still has the same file, a test is one stat and one lock query.
// Held open, the file's inode number cannot be reused meanwhile. Not on a
// network share, where a file deleted while another client holds it open
// lingers under a hidden name. At most descriptors_cache_cap are kept.
using Seen = LifeLockSeen;
std::map<std::string, Seen, std::less<>>& seen = platform_records().life_lock.seen;
std::map<std::string, bool, std::less<>>& local_directory = platform_records().life_lock.local_directory;

// When this door last saw each lockless file's time of change move.
using Touched = LifeLockTouched;
std::map<std::string, Touched, std::less<>>& touched = platform_records().life_lock.touched;

void forget(const std::string& path) {
    const auto it = seen.find(path);
    if (it == seen.end()) return;
    ::close(it->second.fd);
    seen.erase(it);
}

void forget_all_seen() {
    for (const auto& [path, file] : seen) ::close(file.fd);
    seen.clear();
}

bool keeps_open_in(const std::string& path) {
    const std::string dir = directory_part(path);
    const auto it = local_directory.find(dir);
    if (it != local_directory.end()) return it->second;
    return local_directory[dir] = dir_changes_notified(dir.empty() ? std::string(".") : dir);
}

struct flock whole_file(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return l;
}

const std::string& boot_id() {
    static const std::string id = [] {
        std::string text;
        if (read_file("/proc/sys/kernel/random/boot_id", text).open_error != 0) return std::string();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }();
    return id;
}

std::string mark_text(const struct stat& st) {
    return "gabblery-life " + boot_id() + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
}

constexpr const char* mark_attribute = "user.gabblery.life";

// Whether the file open on `fd`, `st`, carries the mark of a writer that saw
// the same inode of the same boot; false where the mark is missing or
// foreign, or the file system keeps no extended attributes.
bool writer_lock_visible(int fd, const struct stat& st) {
    if (boot_id().empty()) return false;
    char buffer[160];
    const ssize_t n = ::fgetxattr(fd, mark_attribute, buffer, sizeof buffer);
    return n > 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == mark_text(st);
}

// Whether the lockless file's time of change has stood still for
// life_stale_ms while this door watched it.
bool unrefreshed(const std::string& path, const struct stat& st) {
    const std::int64_t now = clock().monotonic_ms();
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    const Touched now_seen{st.st_dev, st.st_ino, mtime, now};
    const auto [it, first] = touched.try_emplace(path, now_seen);
    Touched& t = it->second;
    if (first || t.dev != st.st_dev || t.ino != st.st_ino || t.mtime_ns != mtime) {
        t = now_seen;
        return false;
    }
    return now - t.since_ms >= life_stale_ms;
}

void refresh_latest() {
    if (!held.empty()) ::futimens(held.back(), nullptr);
}

int open_node_file(const std::string& path) {
    int fd = open_as(path, O_RDONLY, FileKind::regular);
    // Out of descriptors: the ones kept for speed go first.
    if (fd < 0 && descriptors_exhausted(errno) && !seen.empty()) {
        forget_all_seen();
        fd = open_as(path, O_RDONLY, FileKind::regular);
    }
    return fd;
}
}  // namespace

int life_mark_write(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const std::string mark = mark_text(st);
    return ::fsetxattr(fd, mark_attribute, mark.data(), mark.size(), 0) == 0 ? 0 : errno;
}

int life_lock_take(int fd) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    struct flock l = whole_file(F_WRLCK);
    if (::fcntl(own, F_OFD_SETLK, &l) != 0) {
        const int e = errno;
        ::close(own);
        return e;
    }
    held.push_back(own);
    // Without a mark (no extended attributes here), readers still see the
    // file touched.
    life_mark_write(own);
    wait_add_duty(life_refresh_ms, refresh_latest);
    return 0;
}

void life_lock_keep_latest() {
    while (held.size() > 1) {
        ::close(held.front());
        held.erase(held.begin());
    }
}

void life_lock_release_all() {
    for (int fd : held) ::close(fd);
    held.clear();
    wait_remove_duty(refresh_latest);
    forget_all_seen();
    local_directory.clear();
    touched.clear();
}

bool life_lock_held() { return !held.empty(); }

Life life_lock_test(std::string_view path) {
    const std::string host = host_path(path);
    int fd = -1;
    struct stat st {};
    int* visible = nullptr;
    if (const auto it = seen.find(host); it != seen.end()) {
        // A presence file is a node file: a link, FIFO or device under its
        // name is absent, never opened.
        if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == it->second.dev &&
            st.st_ino == it->second.ino) {
            fd = it->second.fd;
            visible = &it->second.visible;
        } else {
            forget(host);
        }
    }
    bool keep = true;
    if (fd < 0) {
        fd = open_node_file(host);
        // Without a descriptor nothing is known: a post goes to the node.
        if (fd < 0) return descriptors_exhausted(errno) ? Life::unknown : Life::absent;
        keep = keeps_open_in(host) && static_cast<int>(seen.size()) < descriptors_cache_cap() && ::fstat(fd, &st) == 0;
        if (keep) visible = &(seen[host] = Seen{fd, st.st_dev, st.st_ino}).visible;
    }
    // A read lock conflicts only with a write lock: the test finds the
    // owner's lock and takes none.
    struct flock l = whole_file(F_RDLCK);
    Life life = Life::unknown;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) {
        life = Life::unknown;
    } else if (l.l_type != F_UNLCK) {
        life = Life::alive;
    } else if (::fstat(fd, &st) != 0) {
        life = Life::unknown;
    } else {
        int shared = visible ? *visible : -1;
        if (shared < 0) shared = writer_lock_visible(fd, st);
        if (visible) *visible = shared;
        life = shared || unrefreshed(host, st) ? Life::gone : Life::alive;
    }
    if (!keep) ::close(fd);
    return life;
}

}  // namespace platform
