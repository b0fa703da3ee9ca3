#include "platform/node_bell.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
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
unsigned& own_uid = platform_records().bell.own_uid;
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

// Takes a relay or relayed ring apart: its header line, then the message;
// one without a header line is no line.
void take_timed_line(std::string_view rest, bool relay, bool own_user) {
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) return;
    heard.lines.push_back({std::string(rest.substr(end + 2)), std::string(rest.substr(0, end)), relay && own_user});
}

// Receives one ring with its sender's user, where the kernel gave it.
ssize_t receive(int fd, char* buffer, std::size_t size, bool& own_user) {
    iovec io{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &m, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    own_user = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); n >= 0 && c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred who{};
            std::memcpy(&who, CMSG_DATA(c), sizeof who);
            own_user = who.uid == own_uid;
        }
    return n;
}

bool drain(int fd) {
    char buffer[bell_ring_max];
    ssize_t n = 0;
    bool own_user = false;
    while ((n = receive(fd, buffer, sizeof buffer, own_user)) >= 0) {
        heard.rang = true;
        const std::string_view ring(buffer, static_cast<std::size_t>(std::min<ssize_t>(n, sizeof buffer)));
        // One cut short is no line: the file brings it.
        const bool whole = static_cast<std::size_t>(n) <= sizeof buffer;
        if (ring.starts_with(bell_line_prefix)) {
            if (whole) heard.lines.push_back({std::string(ring.substr(bell_line_prefix.size())), {}, false});
            continue;
        }
        if (ring.starts_with(bell_relay_prefix)) {
            if (whole) take_timed_line(ring.substr(bell_relay_prefix.size()), true, own_user);
            continue;
        }
        if (ring.starts_with(bell_relayed_prefix)) {
            if (whole) take_timed_line(ring.substr(bell_relayed_prefix.size()), false, own_user);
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
    // Each ring comes with its sender's user: only the own user's relay
    // rings are passed on, so the group's right to ring this bell is no
    // right to ring the bells this door's user may ring.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    bell_fd = fd;
    bell_path = host;
    own_uid = ::geteuid();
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

std::vector<BellLine> bell_take_lines() {
    if (bell_fd >= 0) drain(bell_fd);
    std::vector<BellLine> lines;
    lines.swap(heard.lines);
    return lines;
}

bool bell_take_rings() { return bell_take_ring_slots().rang; }

namespace {
int ring_with(std::string_view path, const std::string& ring, bool* sent = nullptr) {
    const std::string host = host_path(path);
    sockaddr_un a;
    if (sent) *sent = false;
    if (!address_of(host, a)) return 0;
    const auto it = rung_before.find(host);
    if (it != rung_before.end()) {
        const bool went = ::send(it->second, ring.data(), ring.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
        if (sent) *sent = went;
        if (went || errno == EAGAIN) return 0;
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
    const bool went = ::send(fd, ring.data(), ring.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
    if (sent) *sent = went;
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

int bell_ring_relay(std::string_view path, bool relay, std::string_view header, std::string_view message, bool& sent) {
    sent = false;
    std::string ring(relay ? bell_relay_prefix : bell_relayed_prefix);
    ring += header;
    ring += "\r\n";
    ring += message;
    if (ring.size() > bell_ring_max) return 0;
    return ring_with(path, ring, &sent);
}

}  // namespace platform
