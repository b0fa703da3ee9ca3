#include "platform/life_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/dir_watch.hpp"
#include "platform/files.hpp"

namespace platform {

namespace {
std::vector<int> held;

// Node files tested before, kept open by name on local file systems: while
// the name still has the same file, a test is one stat and one lock query.
// Held open, the file's inode number cannot be reused meanwhile. Not on a
// network share, where a file deleted while another client holds it open
// lingers under a hidden name.
struct Seen {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
std::map<std::string, Seen, std::less<>> seen;
std::map<std::string, bool, std::less<>> local_directory;

void forget(const std::string& path) {
    const auto it = seen.find(path);
    if (it == seen.end()) return;
    ::close(it->second.fd);
    seen.erase(it);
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
}  // namespace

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
    for (const auto& [path, file] : seen) ::close(file.fd);
    seen.clear();
    local_directory.clear();
}

bool life_lock_held() { return !held.empty(); }

Life life_lock_test(std::string_view path) {
    const std::string host = host_path(path);
    int fd = -1;
    struct stat st {};
    if (const auto it = seen.find(host); it != seen.end()) {
        // A presence file is a node file: a link, FIFO or device under its
        // name is absent, never opened.
        if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == it->second.dev &&
            st.st_ino == it->second.ino) {
            fd = it->second.fd;
        } else {
            forget(host);
        }
    }
    bool keep = true;
    if (fd < 0) {
        fd = open_as(host, O_RDONLY, FileKind::regular);
        if (fd < 0) return Life::absent;
        keep = keeps_open_in(host) && ::fstat(fd, &st) == 0;
        if (keep) seen[host] = Seen{fd, st.st_dev, st.st_ino};
    }
    // A read lock conflicts only with a write lock: the test finds the
    // owner's lock and takes none.
    struct flock l = whole_file(F_RDLCK);
    const int r = ::fcntl(fd, F_OFD_GETLK, &l);
    if (!keep) ::close(fd);
    if (r != 0) return Life::unknown;
    return l.l_type == F_UNLCK ? Life::gone : Life::alive;
}

}  // namespace platform
