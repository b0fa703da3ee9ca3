// How long a chat line takes from one node to all the others: N doors in
// chat mode on one node directory; node 1 sends lines, and each is timed
// from just before its Enter key is written until the first byte of it
// reaches each other node's terminal. Twice: local doors on
// pseudo-terminals, and doors on socket lines without a console, as a BBS
// starts them for telnet callers. Also the CPU that an idle door uses in
// chat mode.
//
// Beside it, in the same run and at the same N:
//  - the file-handoff floor: one file handed from this process to a child
//    that waits on inotify (temporary file, link, notification, read,
//    delete), timed until the child says it has read it;
//  - the wake-up floor: this process ringing N-1 sleeping children, one
//    datagram each, timed until the last says it is awake;
//  - IRC, where ngircd is installed: a server of its own on 127.0.0.1 with
//    a private configuration, one client process per node in one channel,
//    a line from one client timed until its first byte reaches each other
//    one's terminal; once with sockets as the clients' terminals and once
//    with pseudo-terminals; each is set against the doors on the same kind.
//
//   bench_chat [lines, default 30] [node counts, default 2,8,32,128,255]
//   (the counts are a comma-separated list, each 2 to 255)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/chat_doors.hpp"
#include "bench/proc_cpu.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/line_harness.hpp"

namespace {
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using Node = ChatDoor;

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The file-handoff floor: `lines` one-way handoffs of a three-line file to a child.
std::vector<double> handoff_floor(const std::filesystem::path& dir, int lines) {
    std::filesystem::create_directory(dir);
    int back[2];
    if (::pipe(back) != 0) return {};
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    const std::string target = (dir / "Msg2.1").string();
    const std::string temp = (dir / ".handoff.tmp").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(back[0]);
        alignas(inotify_event) char events[4096];
        for (int i = 0; i < lines; ++i) {
            for (;;) {  // woken by the temporary file too: look for the target
                if (::read(watch, events, sizeof events) <= 0) ::_exit(1);
                const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                char text[512];
                const ssize_t n = ::read(fd, text, sizeof text);
                ::close(fd);
                ::unlink(target.c_str());
                if (n > 0 && ::write(back[1], "x", 1) != 1) ::_exit(1);
                break;
            }
        }
        ::_exit(0);
    }
    ::close(back[1]);
    ::close(watch);
    std::vector<double> ms;
    const std::string bytes = "Bench 1\r\nLocal Logon\r\nbench line 0 end\r\n";
    for (int i = 0; i < lines; ++i) {
        ::usleep(2000);
        const auto start = Clock::now();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) break;
        ::close(fd);
        if (::link(temp.c_str(), target.c_str()) != 0) break;
        ::unlink(temp.c_str());
        char c;
        if (::read(back[0], &c, 1) != 1) break;
        ms.push_back(ms_since(start));
    }
    ::close(back[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return ms;
}

// The wake-up floor: `rounds` times, one datagram to each of `sleepers`
// children blocked on their own socket; each says on a shared pipe that it
// woke. Timed until the last has said so.
std::vector<double> wakeup_floor(int sleepers, int rounds) {
    int back[2];
    if (::pipe(back) != 0) return {};
    std::vector<int> bells;
    std::vector<pid_t> children;
    for (int i = 0; i < sleepers; ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) break;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(back[0]);
            ::close(pair[0]);
            for (int b : bells) ::close(b);
            char ring[64];
            while (::recv(pair[1], ring, sizeof ring, 0) > 0)
                if (::write(back[1], "x", 1) != 1) ::_exit(1);
            ::_exit(0);
        }
        ::close(pair[1]);
        bells.push_back(pair[0]);
        children.push_back(child);
    }
    ::close(back[1]);
    std::vector<double> ms;
    if (static_cast<int>(bells.size()) == sleepers) {
        for (int i = 0; i < rounds; ++i) {
            ::usleep(2000);
            const auto start = Clock::now();
            for (int b : bells) ::send(b, "Msg2.1", 6, 0);
            int woken = 0;
            char got[256];
            while (woken < sleepers) {
                const ssize_t n = ::read(back[0], got, sizeof got);
                if (n <= 0) break;
                woken += static_cast<int>(n);
            }
            if (woken < sleepers) break;
            ms.push_back(ms_since(start));
        }
    }
    for (int b : bells) ::close(b);
    ::close(back[0]);
    for (pid_t c : children) ::kill(c, SIGKILL);  // a datagram socket has no end of file
    for (pid_t c : children) ::waitpid(c, nullptr, 0);
    return ms;
}

// IRC: an ngircd of this run's own with one client per node in one channel.
class IrcServer {
public:
    // Each client's terminal is a pseudo-terminal where `ptys`, else a socket.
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
    // One line from client `from`, timed until it reaches the last of the
    // others (the first byte of it at each).
    std::optional<double> line(std::size_t from, const std::string& text);

private:
    IrcServer() = default;
    pid_t pid_ = -1;
    std::vector<int> clients_;  // each client's terminal
    std::vector<pid_t> relays_;
};

const char* const ircd = "/usr/sbin/ngircd";

int free_port() {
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

int connect_to(int port, int limit_ms) {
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
bool send_all(int fd, const std::string& s) {
    return ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

// Reads from `fd` until `want` has come, within `limit_ms`.
bool read_until(int fd, std::string_view want, int limit_ms) {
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

void drain_terminal(int fd) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
}

// A terminal for an IRC client: a socket pair, or a pseudo-terminal in raw
// mode as each door has. Returns {this process's end, the client's end}.
std::optional<std::pair<int, int>> client_terminal(bool pty) {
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

std::optional<IrcServer> IrcServer::start(const std::filesystem::path& dir, int clients, bool ptys) {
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
    IrcServer server;
    server.pid_ = ::fork();
    if (server.pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string conf_path = (dir / "ngircd.conf").string();
        ::execl(ircd, ircd, "--nodaemon", "--config", conf_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // All register at once: the server takes its time over each.
    std::vector<int> connected;
    for (int i = 0; i < clients; ++i) {
        const int fd = connect_to(port, 5000);
        if (fd < 0) return std::nullopt;
        connected.push_back(fd);
        const std::string nick = "node" + std::to_string(i + 1);
        if (!send_all(fd, "NICK " + nick + "\r\nUSER bench 0 * :Bench\r\n")) return std::nullopt;
    }
    for (int fd : connected)
        if (!read_until(fd, " 001 ", 30000) || !send_all(fd, "JOIN #bench\r\n")) return std::nullopt;
    for (int fd : connected)
        if (!read_until(fd, " 366 ", 30000)) return std::nullopt;
    for (int fd : connected) {
        // Each node's client is a process of its own, as each door is: it
        // passes what the server sends to its terminal (here a socket to
        // this process) and what is typed to the server.
        const auto ends = client_terminal(ptys);
        if (!ends) return std::nullopt;
        const int term[2] = {ends->first, ends->second};
        const pid_t client = ::fork();
        if (client == 0) {
            ::close(term[0]);
            for (int other : server.clients_) ::close(other);
            for (int other : connected)
                if (other != fd) ::close(other);
            pollfd both[2] = {{fd, POLLIN, 0}, {term[1], POLLIN, 0}};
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
        ::close(fd);
        ::close(term[1]);
        if (client < 0) return std::nullopt;
        server.clients_.push_back(term[0]);
        server.relays_.push_back(client);
    }
    // The server holds back a client's commands for a while after it joins.
    ::usleep(1500000);
    for (int fd : server.clients_) drain_terminal(fd);
    return server;
}

std::optional<double> IrcServer::line(std::size_t from, const std::string& text) {
    const int sender = clients_[from % clients_.size()];
    std::vector<int> rest;
    for (int fd : clients_)
        if (fd != sender) rest.push_back(fd);
    for (int fd : rest) drain_terminal(fd);
    const std::string bytes = "PRIVMSG #bench :" + text + "\r\n";
    const auto start = Clock::now();
    if (!send_all(sender, bytes)) return std::nullopt;
    std::vector<pollfd> fds;
    for (int fd : rest) fds.push_back({fd, POLLIN, 0});
    std::size_t waiting = fds.size();
    double last = 0;
    while (waiting > 0) {
        if (::poll(fds.data(), fds.size(), 10000) <= 0) return std::nullopt;
        const double ms = ms_since(start);
        for (pollfd& p : fds)
            if (p.fd >= 0 && p.revents) {
                last = ms;
                --waiting;
                p.fd = -1;
            }
    }
    // The whole line at each before the next is sent.
    for (int fd : rest)
        if (!read_until(fd, text, 10000)) return std::nullopt;
    return last;
}

// A door's caller as this process sees it: where the door's bytes arrive,
// typing to it, waiting until its screen shows a text, reading what came.
struct Seat {
    int fd;
    std::function<void(const std::string&)> send;
    std::function<bool(const std::string&, int)> shows;  // within ms
    std::function<void()> drain;
};

// Waits for the first byte at each of `watched` after `start`, then until
// `text` shows on each; the times in ms of the first bytes, or negative for
// one that never showed the text within `limit_ms`. While first bytes are
// awaited nothing is read or emulated, as for the IRC clients, so that this
// process's own work on one terminal does not delay the time of the next.
std::vector<double> time_arrival(const std::vector<Seat*>& watched, const std::string& text, Clock::time_point start,
                                 int limit_ms) {
    std::vector<double> first(watched.size(), -1.0);
    std::vector<pollfd> fds;
    for (const Seat* n : watched) fds.push_back({n->fd, POLLIN, 0});
    for (std::size_t waiting = fds.size(); waiting > 0;) {
        const int left = limit_ms - static_cast<int>(ms_since(start));
        if (left <= 0 || ::poll(fds.data(), fds.size(), left) <= 0) break;
        const double ms = ms_since(start);
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].fd >= 0 && fds[i].revents) {
                first[i] = ms;
                fds[i].fd = -1;
                --waiting;
            }
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (first[i] < 0) continue;
        const int left = std::max(1, limit_ms - static_cast<int>(ms_since(start)));
        if (!watched[i]->shows(text, left)) first[i] = -1;
    }
    return first;
}

// `lines` lines from the first seat, each timed to the first byte at the
// second and at the last of the others to get it; empty if one never came.
std::pair<std::vector<double>, std::vector<double>> time_lines(std::vector<Seat>& seats, int lines) {
    Seat& one = seats.front();
    std::vector<Seat*> rest;
    for (std::size_t i = 1; i < seats.size(); ++i) rest.push_back(&seats[i]);
    std::vector<double> to_two, to_last;
    for (int i = 0; i < lines; ++i) {
        const std::string text = "bench line " + std::to_string(i) + " end";
        one.send("b");
        if (!one.shows("Type Message", 10000)) return {};
        one.send(text.substr(1));
        if (!one.shows(text, 10000)) return {};
        // Each line is timed alone: every node has shown the last one and
        // settled before the next is sent.
        ::usleep(20000);
        for (Seat& s : seats) s.drain();
        const auto start = Clock::now();
        one.send("\r");
        const auto at = time_arrival(rest, text, start, 60000);
        if (std::any_of(at.begin(), at.end(), [](double ms) { return ms < 0; })) {
            std::fprintf(stderr, "line %d never arrived everywhere\n", i);
            return {};
        }
        to_two.push_back(at.front());
        to_last.push_back(*std::max_element(at.begin(), at.end()));
    }
    return {to_two, to_last};
}

// A door on a socket line, headless, as a BBS starts it for a telnet
// caller: DOOR32.SYS comm type 2 with the socket inherited as handle 7.
struct LineNode {
    e2e::CallerSide caller{e2e::CallerSide::Kind::socket, true};
    std::unique_ptr<e2e::LineDoor> door;
};

bool enter_chat_on_line(e2e::DoorSite& site, LineNode& node, int n, int count) {
    const auto dir = site.dir / ("line" + std::to_string(n));
    std::filesystem::create_directory(dir);
    const std::string name = "Bench " + std::to_string(n);
    e2e::write_file(dir / "DOOR32.SYS", crlf_lines({"2", std::to_string(e2e::door32_handle), "38400", "Bench BBS", "1",
                                                    name, name, "100", "10", "1", std::to_string(n)}));
    e2e::DoorConfig c = site.default_config();
    c.bbs_type = "DOOR32";
    c.drop_dir = dir.string() + "/";
    c.highest_node = std::to_string(count);
    e2e::write_file(dir / "door.cfg", c.bytes());
    e2e::LineDoorOptions o;
    o.args = {(dir / "door.cfg").string()};
    o.cwd = site.dir.path;
    o.env = {{"GABBLERY_CONSOLE", "none"}};
    o.inherit = {{e2e::door32_handle, node.caller.door_fd()}};
    node.door = std::make_unique<e2e::LineDoor>(o, std::vector<e2e::CallerSide*>{&node.caller});
    node.caller.release_door_end();
    const auto step = [&](const std::string& wait_for, const char* key) {
        if (!node.door->wait_for([&] { return node.caller.view().contains(wait_for); }, 10000)) return false;
        node.caller.send(key);
        return true;
    };
    return step(std::string(e2e::question), "y") && step("Please select your username", "1") &&
           step("Please enter your choice", "3") && step("You have entered Chat Mode", "");
}

struct Figures {
    std::vector<double> door_two, door_last, wakeups, irc;
};

void row(const char* what, const std::vector<double>& v, const std::vector<double>& against, const char* name) {
    const double median = percentile(v, 0.5), p99 = percentile(v, 0.99);
    std::printf("  %-26s median %8.3f ms, 99th %8.3f ms, worst %8.3f ms", what, median, p99, percentile(v, 1.0));
    if (!against.empty() && &v != &against)
        std::printf("  (%5.2f x / %5.2f x %s)", median / percentile(against, 0.5), p99 / percentile(against, 0.99),
                    name);
    std::printf("\n");
}

int run(int count, int lines, bool measure_idle) {
    std::printf("%d nodes, %d lines from node 1; load average %s\n", count, lines, load_average().c_str());
    std::fflush(stdout);
    e2e::DoorSite site;
    const std::vector<double> handoff = handoff_floor(site.dir / "floor", std::max(lines, 200));
    const std::vector<double> wakeups = wakeup_floor(count - 1, std::max(lines, 200));
    if (handoff.empty() || wakeups.empty()) {
        std::fprintf(stderr, "the floors could not be measured\n");
        return 1;
    }
    // IRC clients on sockets as their terminals, and on pseudo-terminals
    // as the doors are: what a terminal costs shows beside what the server does.
    bool irc_failed = false;
    const auto irc_run = [&](bool ptys) {
        std::vector<double> ms;
        auto server = IrcServer::start(site.dir / (ptys ? "irc-pty" : "irc"), count, ptys);
        if (!server) {
            irc_failed = irc_failed || ::access(ircd, X_OK) == 0;
            return ms;
        }
        for (int i = 0; i < std::max(lines, 50); ++i) {
            // The server holds back a client that sends more than a few
            // lines a second, for a second: the clients take turns.
            ::usleep(120000);
            const auto one = server->line(static_cast<std::size_t>(i), "bench line " + std::to_string(i) + " end");
            if (!one) {
                irc_failed = true;
                return std::vector<double>{};
            }
            ms.push_back(*one);
        }
        return ms;
    };
    const std::vector<double> irc = irc_run(false);
    const std::vector<double> irc_pty = irc.empty() ? std::vector<double>{} : irc_run(true);

    const std::vector<std::unique_ptr<Node>> nodes = enter_chat_all(site, count, count);
    if (nodes.empty()) return 1;
    std::vector<Seat> seats;
    for (auto& n : nodes) {
        Node* node = n.get();
        seats.push_back({node->term.master_fd(), [node](const std::string& b) { node->term.send(b); },
                         [node](const std::string& text, int ms) {
                             return static_cast<bool>(node->door->wait_for(node->term, text, ms));
                         },
                         [node] { node->term.drain(); }});
    }
    const auto [to_two, to_last] = time_lines(seats, lines);
    if (to_last.empty()) return 1;
    const auto drain_all = [&] {
        for (auto& n : nodes) n->term.drain();
    };

    // The same on socket lines, each door on a directory of its own site.
    e2e::DoorSite line_site;
    std::vector<std::unique_ptr<LineNode>> line_nodes;
    std::vector<Seat> line_seats;
    for (int n = 1; n <= count; ++n) {
        line_nodes.push_back(std::make_unique<LineNode>());
        LineNode* node = line_nodes.back().get();
        if (!enter_chat_on_line(line_site, *node, n, count)) {
            std::fprintf(stderr, "line node %d did not reach chat mode\n%s\n", n, node->caller.view().dump().c_str());
            return 1;
        }
        line_seats.push_back({node->caller.fd(), [node](const std::string& b) { node->caller.send(b); },
                              [node](const std::string& text, int ms) {
                                  return static_cast<bool>(
                                      node->door->wait_for([&] { return node->caller.view().contains(text); }, ms));
                              },
                              [node] { node->caller.drain(); }});
    }
    const auto [line_to_two, line_to_last] = time_lines(line_seats, lines);
    if (line_to_last.empty()) return 1;
    line_seats.clear();
    line_nodes.clear();

    row("file handoff floor:", handoff, {}, "");
    row(("wake-up floor (" + std::to_string(count - 1) + "):").c_str(), wakeups, {}, "");
    if (!irc.empty()) {
        row("IRC, clients on sockets:", irc, wakeups, "floor");
        row("IRC, clients on ptys:", irc_pty, wakeups, "floor");
    } else
        std::printf("  IRC: %s\n", irc_failed ? "the server did not answer" : "no ngircd at /usr/sbin/ngircd");
    row("door on ptys, to node 2:", to_two, handoff, "handoff");
    row("door on ptys, to the last:", to_last, wakeups, "floor");
    row("door on sockets, node 2:", line_to_two, handoff, "handoff");
    row("door on sockets, the last:", line_to_last, wakeups, "floor");
    // Like for like: the doors and the IRC clients on the same kind of terminal.
    if (!irc.empty()) {
        row("door / IRC, both on ptys:", to_last, irc_pty, "IRC");
        row("door / IRC, both sockets:", line_to_last, irc, "IRC");
    }
    std::printf("  load average after: %s\n", load_average().c_str());

    if (measure_idle) {
        for (int round = 0; round < 4; ++round) {
            drain_all();
            ::usleep(50000);
        }
        long before = 0;
        for (auto& n : nodes) before += cpu_ticks(n->door->pid());
        const auto idle_start = Clock::now();
        while (Clock::now() - idle_start < std::chrono::seconds(10)) {
            ::usleep(100000);
            drain_all();
        }
        const double wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
        long ticks = -before;
        for (auto& n : nodes) ticks += cpu_ticks(n->door->pid());
        std::printf("idle in chat mode: %ld CPU ticks for %d doors in %.1f s = %.4f %% of one CPU each\n", ticks, count,
                    wall,
                    100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall / count);
    }
    std::fflush(stdout);
    return 0;
}

std::vector<int> node_counts(const char* list) {
    std::vector<int> counts;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ','))
        if (!item.empty()) counts.push_back(std::clamp(std::atoi(item.c_str()), 2, 255));
    return counts;
}
}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::vector<int> counts = node_counts(argc > 2 ? argv[2] : "2,8,32,128,255");
    raise_descriptor_limit();
    ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (run(counts[i], lines, i + 1 == counts.size()) != 0) return 1;
    return 0;
}
