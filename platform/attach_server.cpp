/*
 * Runs the attach socket from callbacks registered with the platform wait: one accepts
 * connections, the other serves a viewer's output and input. Screens go out through a per-viewer
 * queue that holds bytes the socket would not take, and key messages end up in the console's
 * queue. All functions share one server record, where a viewer is known by its descriptor, because
 * the list of viewers can move in memory or shrink. Serving must start before any viewer can
 * connect, and a shell runs only after an Alt-D has named its viewer.
 */
#include "platform/attach_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/attach_socket.hpp"
#include "platform/console_record.hpp"
#include "platform/pc_keys.hpp"
#include "platform/records.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
using Viewer = AttachServedViewer;
AttachServerState& server = platform_records().attach_server;

// Far more than sysops at one node; a loop of connections stops here.
constexpr std::size_t max_viewers = 16;
// Read from one viewer per wake-up, so that a flood cannot hold the door.
constexpr std::size_t max_read = 64 * 1024;
// Keys queued beyond this are typed faster than any door reads.
constexpr std::size_t max_queued_keys = 1024;

// The pointer is good only until a viewer is added or dropped.
Viewer* find(int fd) {
    for (Viewer& v : server.viewers)
        if (v.fd == fd) return &v;
    return nullptr;
}

// Any reference to this viewer is dead afterwards, so callers must not use it again.
void drop(int fd) {
    // Unregistered before the close, since the system may give the same number to the next
    // connection.
    wait_remove_source(fd);
    ::close(fd);
    std::erase_if(server.viewers, [fd](const Viewer& v) { return v.fd == fd; });
    // A viewer that leaves also ends its shell; otherwise attach_shell_run would wait for a "shell
    // done" that cannot come.
    if (server.shell_fd == fd) {
        server.shell_fd = -1;
        server.shell_over = true;
    }
}

// Writes what the socket takes now; the rest waits for room. False when the
// viewer is gone.
bool pump_out(Viewer& v) {
    while (!v.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that could end the door.
        const ssize_t n = ::send(v.fd, v.out.data(), v.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            v.out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_want_output(v.fd, true);
            return true;
        } else {
            return false;
        }
    }
    // With nothing queued, a socket that has room would otherwise keep waking the wait.
    wait_want_output(v.fd, false);
    return true;
}

// Queues `s` unless the viewer shows it already; a viewer with output still
// waiting gets the screen as it is once it has room.
void queue_screen(Viewer& v, const Screen& s, unsigned bells) {
    // Bytes in `out` may be the rest of a half-sent frame, so they cannot be replaced. However
    // many screens pass meanwhile, a single flag is enough, because viewer_drain takes the current
    // one later.
    if (!v.out.empty()) {
        v.behind = true;
        return;
    }
    v.behind = false;
    // Encoded without bells, so that a frame that rang does not make the same picture look changed
    // next time.
    std::string picture = attach_screen_encode(s, 0);
    if (picture == v.shown && bells == 0) return;
    v.out = attach_frame(attach_msg::screen, bells ? attach_screen_encode(s, bells) : picture);
    v.shown = std::move(picture);
}

void take_keys(int fd, std::string_view payload) {
    const std::vector<std::uint8_t> keys = attach_whole_keys(payload);
    std::deque<std::uint8_t>& queue = console().keys;
    for (std::size_t i = 0; i < keys.size() && queue.size() < max_queued_keys; ++i) {
        // Both bytes of an extended key go in together, so the limit can be passed by one but
        // never splits a key.
        if (keys[i] == 0 && i + 1 < keys.size()) {
            queue.push_back(0);
            queue.push_back(keys[++i]);
            // Alt-D: this viewer's shell, unless one runs (its end is awaited).
            if (keys[i] == pc_scan::alt_d && !server.shell_running) server.shell_fd = fd;
        } else {
            queue.push_back(keys[i]);
        }
    }
}

// True when the viewer brought something the door should act on: keys, or the end of the shell.
bool viewer_drain(int fd) {
    Viewer* v = find(fd);
    if (!v) {
        wait_remove_source(fd);
        return false;
    }
    bool gone = !pump_out(*v);
    // The old output is out and screens were skipped meanwhile, so the newest is sent now.
    if (!gone && v->out.empty() && v->behind) {
        queue_screen(*v, console().screen, 0);
        gone = !pump_out(*v);
    }
    std::size_t taken = 0;
    char chunk[4096];
    while (!gone && taken < max_read) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            v->in.append(chunk, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // 0 is an orderly close by the viewer; EAGAIN only means that nothing more has arrived
            // yet.
            gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    bool news = false;
    // Parsed even if the viewer is gone, so keys sent just before it closed still count.
    const AttachParse parsed = attach_parse(v->in);
    for (const AttachMessage& m : parsed.messages) {
        if (m.type == attach_msg::keys) {
            take_keys(fd, m.payload);
            news = true;
        } else if (m.type == attach_msg::shell_done && fd == server.shell_fd) {
            server.shell_over = true;
            news = true;
        }
    }
    if (gone || parsed.garbage || v->in.size() > attach_max_payload + 5) {
        // Compared before drop(), which clears shell_fd.
        news = news || fd == server.shell_fd;
        drop(fd);
    }
    return news;
}

void refuse(int fd, std::string_view why) {
    const std::string frame = attach_frame(attach_msg::refused, why);
    [[maybe_unused]] auto n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Takes each waiting connection until accept4 fails, and returns false because a new viewer brings
// no keys yet.
bool accept_drain(int listen_fd) {
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Checked on the connection: the directory's mode may have been
        // loosened, or the socket passed on.
        struct ucred peer {};
        socklen_t length = sizeof peer;
        // Only the door's own user and root may attach; if the peer cannot be identified, it is
        // refused too.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            (peer.uid != ::geteuid() && peer.uid != 0)) {
            refuse(fd, "this door belongs to another user");
            continue;
        }
        if (server.viewers.size() >= max_viewers) {
            refuse(fd, "too many sysops are attached");
            continue;
        }
        Viewer v;
        v.fd = fd;
        AttachHello hello = server.hello ? server.hello() : AttachHello{};
        hello.pid = ::getpid();
        v.out = attach_frame(attach_msg::hello, attach_hello_encode(hello));
        // The first screen is remembered as shown, so the next flush sends nothing unless the
        // screen has changed.
        v.shown = attach_screen_encode(console().screen, 0);
        v.out += attach_frame(attach_msg::screen, v.shown);
        server.viewers.push_back(std::move(v));
        wait_add_source(fd, viewer_drain);
        if (!pump_out(server.viewers.back())) drop(fd);
    }
    return false;
}
}  // namespace

bool attach_serve(AttachHelloSource hello, std::string* refused) {
    // Already serving: the call succeeds and the first `hello` stays in use.
    if (server.listen_fd >= 0) return true;
    const std::string dir = attach_runtime_dir();
    std::string why;
    if (!attach_make_dir(dir, why)) {
        if (refused) *refused = why;
        return false;
    }
    attach_live_sockets(dir);  // removes the sockets of dead doors
    const int fd = attach_listen(dir, ::getpid(), server.path);
    if (fd < 0) {
        if (refused) *refused = "no socket can be made in " + dir + " (" + std::strerror(errno) + ")";
        return false;
    }
    server.listen_fd = fd;
    server.hello = hello;
    wait_add_source(fd, accept_drain);
    return true;
}

void attach_stop() {
    if (server.listen_fd < 0) return;
    wait_remove_source(server.listen_fd);
    ::close(server.listen_fd);
    ::unlink(server.path.c_str());
    // Makes a second stop do nothing and lets attach_serve start again.
    server.listen_fd = -1;
    // The last screen (the good-bye lines) as far as each socket takes it now.
    while (!server.viewers.empty()) {
        Viewer& v = server.viewers.back();
        queue_screen(v, console().screen, 0);
        pump_out(v);
        drop(v.fd);
    }
}

int attach_viewer_count() { return static_cast<int>(server.viewers.size()); }

void attach_publish(const Screen& s, unsigned bells) {
    // The index moves on only when the viewer stays; after a drop the next viewer has slid into
    // this place.
    for (std::size_t i = 0; i < server.viewers.size();) {
        Viewer& v = server.viewers[i];
        queue_screen(v, s, bells);
        if (pump_out(v)) {
            ++i;
        } else {
            drop(v.fd);
        }
    }
}

bool attach_shell_requested() { return server.shell_fd >= 0 && find(server.shell_fd); }

void attach_shell_run(void (*tick)()) {
    Viewer* v = find(server.shell_fd);
    if (!v) {
        server.shell_fd = -1;
        return;
    }
    // Appended, because a frame may still be partly sent. `out` ends at a frame boundary, so the
    // request follows cleanly.
    v->out += attach_frame(attach_msg::shell, "");
    // Cleared before the request is sent: if sending fails, drop() sets it and the loop below is
    // never entered.
    server.shell_over = false;
    server.shell_running = true;
    if (!pump_out(*v)) drop(v->fd);
    while (!server.shell_over) {
        if (tick) tick();
        // The wait runs viewer_drain, which sets shell_over on "shell done" or when the viewer
        // goes away.
        wait_for_activity(1000);
    }
    server.shell_running = false;
    // Forgets the request, so the same Alt-D does not start a second shell.
    server.shell_fd = -1;
}

}  // namespace platform
