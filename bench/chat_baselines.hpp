// What bench_chat sets the doors against, each kept running for a whole
// node count so that every round of lines takes a sample of each beside
// the doors' own:
//  - the file-handoff floor: one file handed from this process to a child
//    that waits on inotify (temporary file, link, notification, read,
//    delete), timed until the child says it has read it;
//  - the wake-up floor: this process ringing N-1 sleeping children, one
//    datagram each, timed until the last says it is awake;
//  - IRC: an ngircd of this run's own on 127.0.0.1 with a private
//    configuration, one client process per node in one channel, its
//    terminal a socket or a pseudo-terminal as the doors' are.
// Every child keeps only the descriptors it uses: a copy of another's end
// left open would keep that end from ever seeing its peer close.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness.hpp"

namespace chat_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// In a forked child: closes every descriptor from 3 up except `keep`.
inline void keep_only(std::vector<int> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (int fd : keep) {
        if (fd < static_cast<int>(from)) continue;
        if (static_cast<unsigned>(fd) > from) ::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0u);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::syscall(SYS_close_range, from, ~0u, 0u);
}

// One-way handoffs of a three-line file to a child, one per sample().
class HandoffFloor {
public:
    explicit HandoffFloor(const std::filesystem::path& dir)
        : target_((dir / "Msg2.1").string()), temp_((dir / ".handoff.tmp").string()) {
        std::filesystem::create_directory(dir);
        int back[2];
        if (::pipe2(back, O_CLOEXEC) != 0) return;
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
        child_ = ::fork();
        if (child_ == 0) {
            keep_only({watch, back[1]});
            alignas(inotify_event) char events[4096];
            for (;;) {  // woken by the temporary file too: look for the target
                if (::read(watch, events, sizeof events) <= 0) ::_exit(1);
                const int fd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                char text[512];
                const ssize_t n = ::read(fd, text, sizeof text);
                ::close(fd);
                ::unlink(target_.c_str());
                if (n > 0 && ::write(back[1], "x", 1) != 1) ::_exit(1);
            }
        }
        ::close(back[1]);
        ::close(watch);
        back_ = back[0];
    }
    ~HandoffFloor() {
        if (back_ >= 0) ::close(back_);
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    HandoffFloor(const HandoffFloor&) = delete;
    HandoffFloor& operator=(const HandoffFloor&) = delete;

    std::optional<double> sample() {
        if (child_ <= 0 || back_ < 0) return std::nullopt;
        static const std::string bytes = "Bench 1\r\nLocal Logon\r\nbench line 0 end\r\n";
        const auto start = Clock::now();
        const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return std::nullopt;
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!written || ::link(temp_.c_str(), target_.c_str()) != 0) return std::nullopt;
        ::unlink(temp_.c_str());
        char c;
        if (::read(back_, &c, 1) != 1) return std::nullopt;
        return ms_since(start);
    }

private:
    std::string target_, temp_;
    pid_t child_ = -1;
    int back_ = -1;
};

// `sleepers` children blocked on their own socket; sample() sends one
// datagram to each, and each says on a shared pipe that it woke.
class WakeupFloor {
public:
    explicit WakeupFloor(int sleepers) {
        int back[2];
        if (::pipe2(back, O_CLOEXEC) != 0) return;
        for (int i = 0; i < sleepers; ++i) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) break;
            const pid_t child = ::fork();
            if (child == 0) {
                keep_only({pair[1], back[1]});
                char ring[64];
                while (::recv(pair[1], ring, sizeof ring, 0) > 0)
                    if (::write(back[1], "x", 1) != 1) ::_exit(1);
                ::_exit(0);
            }
            ::close(pair[1]);
            if (child < 0) {
                ::close(pair[0]);
                break;
            }
            bells_.push_back(pair[0]);
            children_.push_back(child);
        }
        ::close(back[1]);
        back_ = back[0];
        complete_ = static_cast<int>(bells_.size()) == sleepers;
    }
    ~WakeupFloor() {
        for (int b : bells_) ::close(b);
        if (back_ >= 0) ::close(back_);
        for (pid_t c : children_) ::kill(c, SIGKILL);  // a datagram socket has no end of file
        for (pid_t c : children_) ::waitpid(c, nullptr, 0);
    }
    WakeupFloor(const WakeupFloor&) = delete;
    WakeupFloor& operator=(const WakeupFloor&) = delete;

    std::optional<double> sample() {
        if (!complete_) return std::nullopt;
        const auto start = Clock::now();
        for (int b : bells_) ::send(b, "Msg2.1", 6, 0);
        std::size_t woken = 0;
        char got[256];
        while (woken < bells_.size()) {
            const ssize_t n = ::read(back_, got, sizeof got);
            if (n <= 0) return std::nullopt;
            woken += static_cast<std::size_t>(n);
        }
        return ms_since(start);
    }

private:
    std::vector<int> bells_;
    std::vector<pid_t> children_;
    int back_ = -1;
    bool complete_ = false;
};

inline const char* const ircd = "/usr/sbin/ngircd";

inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline int connect_to(int port, int limit_ms) {
    const auto start = Clock::now();
    while (ms_since(start) < limit_ms) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        ::usleep(10000);
    }
    return -1;
}

// Sockets and pseudo-terminals alike (SIGPIPE is ignored).
inline bool send_all(int fd, const std::string& s) {
    return ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

// Reads from `fd` until `want` has come, within `limit_ms`.
inline bool read_until(int fd, std::string_view want, int limit_ms) {
    std::string got;
    const auto start = Clock::now();
    while (got.find(want) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        const int left = limit_ms - static_cast<int>(ms_since(start));
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.size() > 65536) got.erase(0, got.size() - 1024);
    }
    return true;
}

inline void drain_terminal(int fd) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
}

// A terminal for an IRC client: a socket pair, or a pseudo-terminal in raw
// mode as each door has. Returns {this process's end, the client's end}.
inline std::optional<std::pair<int, int>> client_terminal(bool pty) {
    if (!pty) {
        int term[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, term) != 0) return std::nullopt;
        return std::pair{term[0], term[1]};
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return std::nullopt;
    const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios mode{};
    if (slave < 0 || ::tcgetattr(slave, &mode) != 0) {
        ::close(master);
        if (slave >= 0) ::close(slave);
        return std::nullopt;
    }
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    return std::pair{master, slave};
}

// An ngircd with one client per node in channel #bench; each client's
// terminal is a pseudo-terminal where `ptys`, else a socket.
class IrcServer {
public:
    static std::optional<IrcServer> start(const std::filesystem::path& dir, int clients, bool ptys);
    IrcServer(IrcServer&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), clients_(std::move(other.clients_)), relays_(std::move(other.relays_)) {}
    IrcServer& operator=(IrcServer&&) = delete;
    ~IrcServer() {
        for (int fd : clients_) ::close(fd);
        for (pid_t relay : relays_) ::waitpid(relay, nullptr, 0);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Each client's terminal, as this process sees it.
    const std::vector<int>& terminals() const { return clients_; }
    // What client `from` types for one line to the channel.
    static std::string line_bytes(const std::string& text) { return "PRIVMSG #bench :" + text + "\r\n"; }

private:
    IrcServer() = default;
    pid_t pid_ = -1;
    std::vector<int> clients_;
    std::vector<pid_t> relays_;
};

inline std::optional<IrcServer> IrcServer::start(const std::filesystem::path& dir, int clients, bool ptys) {
    if (::access(ircd, X_OK) != 0) return std::nullopt;
    std::filesystem::create_directories(dir / "conf.d");
    const int port = free_port();
    if (port < 0) return std::nullopt;
    std::ostringstream conf;
    conf << "[Global]\nName = bench.invalid\nInfo = bench\nListen = 127.0.0.1\nPorts = " << port
         << "\nPidFile = " << (dir / "pid").string()
         << "\nMotdPhrase = bench\nIncludeDir = " << (dir / "conf.d").string() << "\nServerUID = " << ::getuid()
         << "\nServerGID = " << ::getgid()
         << "\n[Limits]\nMaxConnections = 0\nMaxConnectionsIP = 0\nMaxJoins = 0\nPingTimeout = 3600\n"
            "PongTimeout = 3600\n[Options]\nDNS = no\nIdent = no\nPAM = no\n";
    e2e::write_file(dir / "ngircd.conf", conf.str());
    const std::string conf_path = (dir / "ngircd.conf").string();
    IrcServer server;
    server.pid_ = ::fork();
    if (server.pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        keep_only({});
        ::execl(ircd, ircd, "--nodaemon", "--config", conf_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // All register at once: the server takes its time over each.
    std::vector<int> connected;
    const auto fail = [&] {
        for (int fd : connected) ::close(fd);
        return std::nullopt;
    };
    for (int i = 0; i < clients; ++i) {
        const int fd = connect_to(port, 5000);
        if (fd < 0) return fail();
        connected.push_back(fd);
        const std::string nick = "node" + std::to_string(i + 1);
        if (!send_all(fd, "NICK " + nick + "\r\nUSER bench 0 * :Bench\r\n")) return fail();
    }
    for (int fd : connected)
        if (!read_until(fd, " 001 ", 30000) || !send_all(fd, "JOIN #bench\r\n")) return fail();
    for (int fd : connected)
        if (!read_until(fd, " 366 ", 30000)) return fail();
    for (int& fd : connected) {
        // Each node's client is a process of its own, as each door is: it
        // passes what the server sends to its terminal and what is typed
        // there to the server.
        const auto ends = client_terminal(ptys);
        if (!ends) return fail();
        const auto [mine, theirs] = *ends;
        const pid_t client = ::fork();
        if (client == 0) {
            keep_only({fd, theirs});
            pollfd both[2] = {{fd, POLLIN, 0}, {theirs, POLLIN, 0}};
            char buf[4096];
            for (;;) {
                if (::poll(both, 2, -1) < 0) ::_exit(1);
                for (int k = 0; k < 2; ++k) {
                    if (!both[k].revents) continue;
                    const ssize_t n = ::read(both[k].fd, buf, sizeof buf);
                    if (n <= 0 || ::write(both[1 - k].fd, buf, static_cast<std::size_t>(n)) != n) ::_exit(0);
                }
            }
        }
        ::close(std::exchange(fd, -1));
        ::close(theirs);
        if (client < 0) {
            ::close(mine);
            return fail();
        }
        server.clients_.push_back(mine);
        server.relays_.push_back(client);
    }
    // The server holds back a client's commands for a while after it joins.
    ::usleep(1500000);
    for (int fd : server.clients_) drain_terminal(fd);
    return server;
}

}  // namespace chat_bench
