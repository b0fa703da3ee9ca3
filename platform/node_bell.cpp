#include "platform/node_bell.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/descriptors.hpp"
#include "platform/files.hpp"
#include "platform/records.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
int& bell_fd = platform_records().bell.fd;
std::string& bell_path = platform_records().bell.path;
BellRings& heard = platform_records().bell.heard;
// A socket connected to each bell rung before, by path: a ring is then one
// send, without looking the name up in a directory that the woken
// recipients are changing at that moment. At most descriptors_cache_cap are
// kept; beyond that a ring connects, sends and closes.
std::map<std::string, int>& rung_before = platform_records().bell.rung_before;

void forget_all_rung() {
    for (const auto& [path, fd] : rung_before) ::close(fd);
    rung_before.clear();
}

int new_socket() {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Out of descriptors: the ones kept for speed go first.
    if (fd < 0 && descriptors_exhausted(errno) && !rung_before.empty()) {
        forget_all_rung();
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    return fd;
}

bool address_of(const std::string& path, sockaddr_un& a) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

// The slot a ring names; 0 for a ring that names none.
int slot_of(const char* bytes, ssize_t size) {
    if (size < 1 || size > 3) return 0;
    int slot = 0;
    for (ssize_t i = 0; i < size; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return 0;
        slot = slot * 10 + (bytes[i] - '0');
    }
    return slot;
}

bool drain(int fd) {
    char buffer[bell_ring_max];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC)) >= 0) {
        heard.rang = true;
        const std::string_view ring(buffer, static_cast<std::size_t>(std::min<ssize_t>(n, sizeof buffer)));
        if (ring.starts_with(bell_line_prefix)) {
            // One cut short is no line: the file brings it.
            if (static_cast<std::size_t>(n) <= sizeof buffer)
                heard.lines.emplace_back(ring.substr(bell_line_prefix.size()));
            continue;
        }
        const int slot = slot_of(buffer, n);
        if (slot == 0)
            heard.every_slot = true;
        else {
            heard.highest_slot = std::max(heard.highest_slot, slot);
            heard.slots.push_back(slot);
        }
    }
    return heard.rang;
}
}  // namespace

int bell_open(std::string_view path) {
    bell_close();
    const std::string host = host_path(path);
    sockaddr_un a;
    if (!address_of(host, a)) return ENAMETOOLONG;
    const int fd = new_socket();
    if (fd < 0) return errno;
    // Only a socket is replaced: a stale one from a door that was killed.
    struct stat st {};
    if (::lstat(host.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(host.c_str());
    // Ringing takes the right to write: the owner has it, and the group
    // wherever the umask lets it read node files (a ring only says that a
    // message is there to read); others never.
    const mode_t mask = ::umask(0);
    ::umask((0666 & ~mask & 0060) != 0 ? 0117 : 0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const int e = errno;
    ::umask(mask);
    if (bound != 0) {
        ::close(fd);
        return e;
    }
    bell_fd = fd;
    bell_path = host;
    heard = BellRings{true, true, 0, {}, {}};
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

void bell_forget_rung() { forget_all_rung(); }

BellRings bell_take_ring_slots() {
    if (bell_fd >= 0) drain(bell_fd);
    BellRings was = heard;
    heard = BellRings{};
    std::sort(was.slots.begin(), was.slots.end());
    was.slots.erase(std::unique(was.slots.begin(), was.slots.end()), was.slots.end());
    return was;
}

std::vector<std::string> bell_take_lines() {
    if (bell_fd >= 0) drain(bell_fd);
    std::vector<std::string> lines;
    lines.swap(heard.lines);
    return lines;
}

bool bell_take_rings() { return bell_take_ring_slots().rang; }

namespace {
int ring_with(std::string_view path, const std::string& ring) {
    const std::string host = host_path(path);
    sockaddr_un a;
    if (!address_of(host, a)) return 0;
    const auto it = rung_before.find(host);
    if (it != rung_before.end()) {
        if (::send(it->second, ring.data(), ring.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 || errno == EAGAIN) return 0;
        // The bell it reached was closed (its door left chat mode or ended,
        // and another may hold the name now): once more by name.
        ::close(it->second);
        rung_before.erase(it);
    }
    const int fd = new_socket();
    if (fd < 0) return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int e = errno;
        ::close(fd);
        // A bell nobody holds (ENOENT, ECONNREFUSED) is no fault; a refusal
        // for rights or for want of resources is.
        return e == EACCES || e == EPERM || descriptors_exhausted(e) || e == ENOBUFS ? e : 0;
    }
    ::send(fd, ring.data(), ring.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (static_cast<int>(rung_before.size()) < descriptors_cache_cap())
        rung_before.emplace(host, fd);
    else
        ::close(fd);
    return 0;
}
}  // namespace

int bell_ring(std::string_view path, int slot) {
    // Slot 0 goes as the one byte 1 that every door has always sent.
    return ring_with(path, slot > 0 && slot <= 999 ? std::to_string(slot) : std::string(1, '\1'));
}

int bell_ring_line(std::string_view path, std::string_view message) {
    if (bell_line_prefix.size() + message.size() > bell_ring_max) return 0;
    std::string ring(bell_line_prefix);
    ring += message;
    return ring_with(path, ring);
}

}  // namespace platform
