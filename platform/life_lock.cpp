#include "platform/life_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace platform {

namespace {
std::vector<int> held;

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
}

bool life_lock_held() { return !held.empty(); }

Life life_lock_test(std::string_view path) {
    // A presence file is a node file: a link, FIFO or device under its name
    // is absent, never opened.
    const int fd = open_as(host_path(path), O_RDONLY, FileKind::regular);
    if (fd < 0) return Life::absent;
    // A read lock conflicts only with a write lock: the test finds the
    // owner's lock and takes none.
    struct flock l = whole_file(F_RDLCK);
    const int r = ::fcntl(fd, F_OFD_GETLK, &l);
    ::close(fd);
    if (r != 0) return Life::unknown;
    return l.l_type == F_UNLCK ? Life::gone : Life::alive;
}

}  // namespace platform
