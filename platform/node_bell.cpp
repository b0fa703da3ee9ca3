#include "platform/node_bell.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
int bell_fd = -1;
std::string bell_path;
bool rung = false;

bool address_of(const std::string& path, sockaddr_un& a) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

bool drain(int fd) {
    char buffer[64];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) rung = true;
    return rung;
}
}  // namespace

int bell_open(std::string_view path) {
    bell_close();
    const std::string host = host_path(path);
    sockaddr_un a;
    if (!address_of(host, a)) return ENAMETOOLONG;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // Only a socket is replaced: a stale one from a door that was killed.
    struct stat st {};
    if (::lstat(host.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(host.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    bell_fd = fd;
    bell_path = host;
    rung = true;
    wait_add_source(fd, drain);
    return 0;
}

void bell_close() {
    if (bell_fd < 0) return;
    wait_remove_source(bell_fd);
    ::close(bell_fd);
    ::unlink(bell_path.c_str());
    bell_fd = -1;
    bell_path.clear();
}

bool bell_open_now() { return bell_fd >= 0; }

bool bell_take_rings() {
    if (bell_fd >= 0) drain(bell_fd);
    const bool was = rung;
    rung = false;
    return was;
}

void bell_ring(std::string_view path) {
    static int sender = -1;
    if (sender < 0) sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a;
    if (sender < 0 || !address_of(host_path(path), a)) return;
    const char ring = 1;
    ::sendto(sender, &ring, 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

}  // namespace platform
