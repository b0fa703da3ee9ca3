/*
 * Names, makes, checks and connects the Unix sockets between doors and attach. The directory rules
 * (attach_search_dirs, attach_dir_refusal, attach_trusted_uids) work only on their arguments;
 * attach_places feeds them the environment, the user id and lstat's facts. On the door's side
 * attach_make_dir comes before attach_listen; on the other side a path from attach_live_sockets
 * goes to attach_connect, and the descriptor then serves attach_send_all and attach_receive.
 * Descriptors are plain ints that the caller must close, and socket failures are told through
 * errno, so clean-up steps save it first.
 */
#include "platform/attach_socket.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/clock.hpp"

namespace platform {

namespace {
constexpr std::string_view prefix = "door-";
constexpr std::string_view suffix = ".sock";

bool set_address(sockaddr_un& a, const std::string& path) {
    a = {};
    a.sun_family = AF_UNIX;
    // The terminating NUL must fit too, hence >=: with the 108 bytes Linux gives sun_path, 107
    // characters is the longest path accepted.
    if (path.size() >= sizeof a.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Close-on-exec is set as the socket is made, so a program started by this process does not
// inherit it.
int unix_socket(bool nonblocking) {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
}
}  // namespace

std::string attach_runtime_dir(const char* gabblery_dir, const char* xdg_dir, unsigned uid) {
    if (gabblery_dir && *gabblery_dir) return gabblery_dir;
    if (xdg_dir && *xdg_dir) return std::string(xdg_dir) + "/gabblery";
    return "/tmp/gabblery-" + std::to_string(uid);
}

std::string attach_runtime_dir() {
    return attach_runtime_dir(std::getenv("GABBLERY_RUNTIME_DIR"), std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
}

std::vector<std::string> attach_search_dirs(const char* gabblery_dir, const char* xdg_dir, unsigned uid) {
    std::vector<std::string> dirs{attach_runtime_dir(gabblery_dir, xdg_dir, uid)};
    if (gabblery_dir && *gabblery_dir) return dirs;
    const std::string fallback = attach_runtime_dir(nullptr, nullptr, uid);
    // Without an XDG directory the first entry already is the fallback. For uid 1000 with
    // /run/user/1000 the list is /run/user/1000/gabblery, then /tmp/gabblery-1000.
    if (dirs.front() != fallback) dirs.push_back(fallback);
    return dirs;
}

std::string attach_dir_refusal(const std::string& dir, const AttachDirFacts& facts,
                               std::optional<unsigned> required_owner) {
    // Absence is tested first because the other facts are then only defaults. The link test
    // precedes the directory test, since lstat describes the link itself and is_dir is false for
    // it.
    if (!facts.exists) return "";
    if (facts.is_link) return dir + " is a symbolic link";
    if (!facts.is_dir) return dir + " is not a directory";
    if (required_owner && facts.owner != *required_owner)
        return dir + " belongs to user " + std::to_string(facts.owner) + ", not to user " +
               std::to_string(*required_owner);
    return "";
}

// Root naming a directory of user 1000 gets {0, 1000}. A missing directory, a link or a plain file
// adds nobody, as its owner says nothing about doors.
std::vector<unsigned> attach_trusted_uids(unsigned euid, bool named, const AttachDirFacts& facts) {
    std::vector<unsigned> uids{euid};
    if (euid == 0 && named && facts.exists && facts.is_dir && !facts.is_link && facts.owner != 0)
        uids.push_back(facts.owner);
    return uids;
}

// Looks at the list alone. attach_places fills `trusted` for a refused place too, so `refused` has
// to be checked separately.
bool attach_peer_trusted(const AttachPlace& place, unsigned peer_uid) {
    return std::find(place.trusted.begin(), place.trusted.end(), peer_uid) != place.trusted.end();
}

namespace {
// lstat of `dir`; an error other than absence is the refusal.
AttachDirFacts dir_facts(const std::string& dir, std::string& refused) {
    AttachDirFacts f;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        // ENOENT and ENOTDIR both mean absent: `exists` stays false and `refused` is left as it
        // was.
        if (errno != ENOENT && errno != ENOTDIR) refused = dir + " cannot be looked at (" + std::strerror(errno) + ")";
        return f;
    }
    f.exists = true;
    f.is_link = S_ISLNK(st.st_mode);
    f.is_dir = S_ISDIR(st.st_mode);
    f.owner = st.st_uid;
    return f;
}
}  // namespace

std::vector<AttachPlace> attach_places() {
    const char* named = std::getenv("GABBLERY_RUNTIME_DIR");
    const bool is_named = named && *named;
    const unsigned euid = ::geteuid();
    std::vector<AttachPlace> places;
    for (std::string& dir : attach_search_dirs(named, std::getenv("XDG_RUNTIME_DIR"), euid)) {
        AttachPlace p;
        p.dir = std::move(dir);
        AttachDirFacts f = dir_facts(p.dir, p.refused);
        // A missing parent (an XDG_RUNTIME_DIR of another login) is no refusal.
        if (!is_named && !f.exists && p.refused.empty() && !attach_make_dir(p.dir, p.refused) && errno == ENOENT)
            p.refused.clear();
        if (p.refused.empty()) {
            // Looked at again because attach_make_dir may just have created it. One still missing
            // here passes as a place without a refusal.
            f = dir_facts(p.dir, p.refused);
            if (p.refused.empty())
                p.refused = attach_dir_refusal(p.dir, f, euid == 0 && is_named ? std::nullopt : std::optional(euid));
        }
        // Root with a named directory skipped the owner check above; the owner is added to the
        // trusted users here instead.
        p.trusted = attach_trusted_uids(euid, is_named, f);
        places.push_back(std::move(p));
    }
    return places;
}

std::string attach_socket_name(long pid) { return std::string(prefix) + std::to_string(pid) + std::string(suffix); }

std::optional<long> attach_socket_pid(std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    // The lengths cannot wrap: ".sock" starts with a dot, which "door-" lacks, so the two never
    // overlap and the name has at least 10 characters.
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    long pid = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // "door-12x.sock" fails because parsing stops at the x, "door--5.sock" because -5 is not
    // positive, and a number too big for long through r.ec.
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

bool attach_make_dir(const std::string& dir, std::string& refused) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // Building the message may change errno, which attach_places reads afterwards to recognise
        // a missing parent.
        const int e = errno;
        refused = dir + " cannot be made (" + std::strerror(e) + ")";
        errno = e;
        return false;
    }
    // Someone else's directory in /tmp would let them take the sockets.
    const AttachDirFacts f = dir_facts(dir, refused);
    if (refused.empty()) refused = attach_dir_refusal(dir, f, ::geteuid());
    if (refused.empty() && !f.exists) refused = dir + " has gone";
    if (refused.empty()) return true;
    // Set for each refusal after mkdir, so that attach_places does not take it for ENOENT and
    // clear the reason.
    errno = EPERM;
    return false;
}

std::vector<std::string> attach_live_sockets(const std::string& dir) {
    std::vector<std::string> live;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return live;
    while (const dirent* e = ::readdir(d)) {
        // Also passes over the ".making-" names of sockets that attach_listen has not finished.
        if (!attach_socket_pid(e->d_name)) continue;
        const std::string path = dir + "/" + e->d_name;
        const int fd = attach_connect(path);
        if (fd >= 0) ::close(fd);
        // errno is still that of attach_connect here, since close runs only when it succeeded.
        // Errors other than EAGAIN and ECONNREFUSED leave the file in place but unlisted.
        if (fd >= 0 || errno == EAGAIN) {  // EAGAIN: alive, its queue of connections full
            live.push_back(path);
        } else if (errno == ECONNREFUSED) {
            ::unlink(path.c_str());  // its door died without its exit steps
        }
    }
    ::closedir(d);
    // readdir gives no order. This one is by text, so door-10.sock comes before door-9.sock.
    std::sort(live.begin(), live.end());
    return live;
}

int attach_connect(const std::string& path) {
    sockaddr_un a;
    if (!set_address(a, path)) return -1;
    // Without waiting: a door that is not taking connections (its sysop in
    // a local shell) must not hold up a list of doors.
    const int fd = unix_socket(true);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<unsigned> attach_peer_uid(int fd) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    // The kernel recorded these credentials itself; the peer does not send them.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::nullopt;
    return peer.uid;
}

void attach_disconnect(int fd) {
    if (fd >= 0) ::close(fd);
}

int attach_listen(const std::string& dir, long pid, std::string& path) {
    path = dir + "/" + attach_socket_name(pid);
    const std::string making = dir + "/.making-" + std::to_string(pid);
    sockaddr_un a;
    if (!set_address(a, path) || !set_address(a, making)) return -1;  // both must fit; `a` is `making`
    const int fd = unix_socket(true);
    if (fd < 0) return -1;
    ::unlink(making.c_str());
    // The mode is set and listening begins before the rename makes the socket visible. The rename
    // also replaces a dead socket left under the same process id, and clients reach this one by
    // the new name because the binding goes with the file.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::chmod(making.c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0 || ::rename(making.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(making.c_str());
        errno = e;
        return -1;
    }
    return fd;
}

bool attach_send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The result of the poll is not needed: after at most a second send is tried again and
            // decides.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

std::optional<AttachMessage> attach_receive(int fd, std::string& buffer, int timeout_ms) {
    const std::int64_t deadline = clock().monotonic_ms() + timeout_ms;
    for (;;) {
        AttachParse p = attach_parse(buffer);
        if (p.garbage) return std::nullopt;
        if (!p.messages.empty()) {
            // Only one is taken; the rest goes back in front of the buffer.
            std::string rest;
            for (std::size_t i = 1; i < p.messages.size(); ++i)
                rest += attach_frame(p.messages[i].type, p.messages[i].payload);
            // In front, because the buffer may still hold the start of a later, incomplete
            // message.
            buffer.insert(0, rest);
            return std::move(p.messages.front());
        }
        const int left = static_cast<int>(deadline - clock().monotonic_ms());
        // The buffer is parsed before the time is checked, so a time-out of 0 still yields a
        // message already received.
        if (left <= 0) return std::nullopt;
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, left) <= 0) continue;
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
        if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace platform
