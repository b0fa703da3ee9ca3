#include "platform/attach_viewer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/attach_protocol.hpp"
#include "platform/attach_socket.hpp"
#include "platform/console.hpp"
#include "platform/shell.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
constexpr std::uint8_t alt_d_scan = 0x20;

struct View {
    std::string in;
    bool door_gone = false;
    bool shell_wanted = false;
};
View view;

void take_messages() {
    AttachParse parsed = attach_parse(view.in);
    for (const AttachMessage& m : parsed.messages) {
        if (m.type == attach_msg::screen) {
            if (const auto s = attach_screen_decode(m.payload)) attach_screen_apply(*s, console().screen);
        } else if (m.type == attach_msg::shell) {
            view.shell_wanted = true;
        }
    }
    if (parsed.garbage) view.door_gone = true;
}

bool socket_drain(int fd) {
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            view.in.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) view.door_gone = true;
            break;
        }
    }
    take_messages();
    return true;
}

bool hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// After a full redraw: the hint below the screen, and the cursor left
// unknown so that the next frame puts it back.
void show_hint(std::string_view hint) {
    LocalConsole& con = console();
    if (con.terminal->size().rows <= screen_rows) return;
    con.terminal->write("\x1b[0m\x1b[" + std::to_string(screen_rows + 1) + ";1H" + std::string(hint));
    con.render.sgr_attr = -1;
    con.render.cursor_row = 0;
}

// A resized terminal is redrawn at once, not at the door's next change: a
// SIGWINCH wakes the wait through a pipe.
int winch_pipe[2] = {-1, -1};

extern "C" void on_winch(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] auto n = ::write(winch_pipe[1], &b, 1);
    errno = saved;
}

bool winch_drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    return true;
}

void watch_resizes() {
    if (winch_pipe[0] < 0 && ::pipe2(winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
    wait_add_source(winch_pipe[0], winch_drain);
}

// The terminal of this process: standard input's, else the controlling one.
std::string terminal_path() {
    if (::isatty(STDIN_FILENO))
        if (const char* name = ::ttyname(STDIN_FILENO)) return name;
    return "/dev/tty";
}
}  // namespace

AttachEnd attach_view(int fd, std::string buffer, std::string_view hint) {
    auto terminal = open_tty_terminal(terminal_path());
    if (!terminal) return AttachEnd::no_terminal;
    view = View{std::move(buffer)};
    take_messages();
    console_attach(std::move(terminal), true);
    LocalConsole& con = console();
    show_hint(hint);
    wait_add_source(fd, socket_drain);
    watch_resizes();
    TermSize drawn = con.terminal->size();
    bool asked_for_shell = false;
    AttachEnd end = AttachEnd::door_ended;
    for (;;) {
        const TermSize size = con.terminal->size();
        if (size.rows != drawn.rows || size.cols != drawn.cols) {
            con.terminal->write(render_begin(con.render));
            show_hint(hint);
            drawn = size;
        }
        console_flush();
        if (view.door_gone) break;
        if (view.shell_wanted) {
            // Only for this sysop's own Alt-D: whatever listens on the socket
            // cannot start a shell on this terminal unasked.
            view.shell_wanted = false;
            if (asked_for_shell) {
                asked_for_shell = false;
                shell_run();
                show_hint(hint);
            }
            if (!attach_send_all(fd, attach_frame(attach_msg::shell_done, ""))) break;
            continue;
        }
        std::string keys;
        bool detach = false;
        while (!detach && console_key_waiting()) {
            const std::uint8_t k = con.keys.front();
            con.keys.pop_front();
            if (k == 0 && !con.keys.empty()) {
                keys.push_back(0);
                keys.push_back(static_cast<char>(con.keys.front()));
                if (con.keys.front() == alt_d_scan) asked_for_shell = true;
                con.keys.pop_front();
            } else if (k == attach_detach_key) {
                detach = true;
            } else {
                keys.push_back(static_cast<char>(k));
            }
        }
        if (!keys.empty() && !attach_send_all(fd, attach_frame(attach_msg::keys, keys))) break;
        if (detach) {
            end = AttachEnd::detached;
            break;
        }
        if (hung_up(con.terminal->input_fd())) {
            end = AttachEnd::terminal_gone;
            break;
        }
        wait_for_activity(console_wait_limit(-1));
    }
    wait_remove_source(fd);
    // The hint goes with the view: the words attach ends with may land on
    // its row, and a shorter line would leave its tail showing.
    if (con.terminal && con.terminal->size().rows > screen_rows)
        con.terminal->write("\x1b[0m\x1b[" + std::to_string(screen_rows + 1) + ";1H\x1b[K");
    console_close();
    return end;
}

}  // namespace platform
