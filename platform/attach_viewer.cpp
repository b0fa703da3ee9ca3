#include "platform/attach_viewer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/attach_protocol.hpp"
#include "platform/attach_socket.hpp"
#include "platform/console.hpp"
#include "platform/pc_keys.hpp"
#include "platform/records.hpp"
#include "platform/shell.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
// One attached view: what came from the door and is not taken yet, what it
// asked for, and the size the terminal was last drawn at.
}  // namespace

struct AttachView {
    int fd = -1;
    std::string_view hint;
    std::string in;
    bool door_gone = false;
    bool shell_wanted = false;
    bool asked_for_shell = false;  // this sysop pressed Alt-D
    TermSize drawn{};
};

namespace {
using View = AttachView;
// The view being shown, for the wait's drains (which get a descriptor only).
View*& shown = platform_records().attach_view;

void take_messages(View& view) {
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
    if (!shown) return false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            shown->in.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) shown->door_gone = true;
            break;
        }
    }
    take_messages(*shown);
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
// SIGWINCH wakes the wait through a pipe. The handler can reach only the
// pipe's write end, so that stays here; the rest is the watch's.
int winch_write_fd = -1;

extern "C" void on_winch(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] auto n = ::write(winch_write_fd, &b, 1);
    errno = saved;
}

bool winch_drain(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    return true;
}

// SIGWINCH watched for as long as the view lasts, however it ends; the
// handler found before comes back.
struct ResizeWatch {
    int pipe_fds[2] = {-1, -1};
    struct sigaction before {};
    bool installed = false;
    ResizeWatch() {
        if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        winch_write_fd = pipe_fds[1];
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = on_winch;
        sa.sa_flags = SA_RESTART;
        installed = ::sigaction(SIGWINCH, &sa, &before) == 0;
        wait_add_source(pipe_fds[0], winch_drain);
    }
    ~ResizeWatch() {
        if (pipe_fds[0] < 0) return;
        if (installed) ::sigaction(SIGWINCH, &before, nullptr);
        wait_remove_source(pipe_fds[0]);
        winch_write_fd = -1;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
    }
    ResizeWatch(const ResizeWatch&) = delete;
    ResizeWatch& operator=(const ResizeWatch&) = delete;
};

// The door's socket as a source of the wait, for as long as the view lasts.
struct ShownView {
    explicit ShownView(View& view) {
        shown = &view;
        wait_add_source(view.fd, socket_drain);
    }
    ~ShownView() {
        wait_remove_source(shown->fd);
        shown = nullptr;
    }
    ShownView(const ShownView&) = delete;
    ShownView& operator=(const ShownView&) = delete;
};

void redraw_if_resized(View& view) {
    LocalConsole& con = console();
    const TermSize size = con.terminal->size();
    if (size.rows == view.drawn.rows && size.cols == view.drawn.cols) return;
    con.terminal->write(render_begin(con.render));
    show_hint(view.hint);
    view.drawn = size;
}

// The door's shell request, answered: the shell runs only after this
// sysop's own Alt-D, since whatever listens on the socket cannot start a
// shell on this terminal unasked. False when the door cannot be told.
bool answer_shell_request(View& view) {
    view.shell_wanted = false;
    if (view.asked_for_shell) {
        view.asked_for_shell = false;
        shell_run();
        show_hint(view.hint);
    }
    return attach_send_all(view.fd, attach_frame(attach_msg::shell_done, ""));
}

// The keys waiting on this terminal, to the door; Ctrl-] detaches. The end
// they make, if any.
std::optional<AttachEnd> send_keys(View& view) {
    LocalConsole& con = console();
    std::string keys;
    bool detach = false;
    while (!detach && console_key_waiting()) {
        const std::uint8_t k = con.keys.front();
        con.keys.pop_front();
        if (k == 0 && !con.keys.empty()) {
            keys.push_back(0);
            keys.push_back(static_cast<char>(con.keys.front()));
            if (con.keys.front() == pc_scan::alt_d) view.asked_for_shell = true;
            con.keys.pop_front();
        } else if (k == attach_detach_key) {
            detach = true;
        } else {
            keys.push_back(static_cast<char>(k));
        }
    }
    if (!keys.empty() && !attach_send_all(view.fd, attach_frame(attach_msg::keys, keys))) return AttachEnd::door_ended;
    if (detach) return AttachEnd::detached;
    return std::nullopt;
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
    View view{fd, hint, std::move(buffer)};
    take_messages(view);
    console_attach(std::move(terminal), true);
    LocalConsole& con = console();
    show_hint(hint);
    view.drawn = con.terminal->size();
    AttachEnd end = AttachEnd::door_ended;
    {
        const ShownView served(view);
        const ResizeWatch resizes;
        for (;;) {
            redraw_if_resized(view);
            console_flush();
            if (view.door_gone) break;
            if (view.shell_wanted) {
                if (!answer_shell_request(view)) break;
                continue;
            }
            if (const std::optional<AttachEnd> keys_end = send_keys(view)) {
                end = *keys_end;
                break;
            }
            if (hung_up(con.terminal->input_fd())) {
                end = AttachEnd::terminal_gone;
                break;
            }
            wait_for_activity(console_wait_limit(-1));
        }
    }
    // The hint goes with the view: the words attach ends with may land on
    // its row, and a shorter line would leave its tail showing.
    if (con.terminal && con.terminal->size().rows > screen_rows)
        con.terminal->write("\x1b[0m\x1b[" + std::to_string(screen_rows + 1) + ";1H\x1b[K");
    console_close();
    return end;
}

}  // namespace platform
