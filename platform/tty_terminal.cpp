// The sysop's terminal on a tty. Raw mode without signal keys (Ctrl-C and
// Ctrl-Break are keys, not endings); the original mode is kept in a static
// so that a fatal signal can put it back with async-signal-safe calls only.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process.hpp"
#include "platform/terminal.hpp"

namespace platform {

namespace {
// Read by the fatal-signal handler, so kept here out of the platform's
// records; the terminal that set them clears them when it goes.
int restore_fd = -1;
struct termios restore_mode {};

extern "C" void emergency_restore() {
    if (restore_fd < 0) return;
    static const char reset[] = "\x1b[0m\x1b[?25h\r\n";
    [[maybe_unused]] auto n = ::write(restore_fd, reset, sizeof reset - 1);
    ::tcsetattr(restore_fd, TCSANOW, &restore_mode);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct timespec ts {
                0, 1'000'000
            };
            ::nanosleep(&ts, nullptr);
        } else {
            return;  // the sysop's terminal went away; the door goes on headless
        }
    }
}

struct TtyTerminal final : SysopTerminal {
    int fd;
    struct termios saved {};
    bool raw = false;

    explicit TtyTerminal(int descriptor, const struct termios& mode) : fd(descriptor), saved(mode) { make_raw(); }
    ~TtyTerminal() override {
        restore();
        if (restore_fd == fd) restore_fd = -1;
        ::close(fd);
    }
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    void make_raw() {
        struct termios mode = saved;
        cfmakeraw(&mode);
        mode.c_cc[VMIN] = 0;
        mode.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSADRAIN, &mode);
        raw = true;
    }
    void restore() {
        if (!raw) return;
        ::tcsetattr(fd, TCSADRAIN, &saved);
        raw = false;
    }

    void write(std::string_view bytes) override { write_all(fd, bytes); }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
        const ssize_t n = ::read(fd, buffer, size);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    int input_fd() const override { return fd; }
    TermSize size() const override {
        struct winsize ws {};
        if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return TermSize{};
        return TermSize{ws.ws_row, ws.ws_col};
    }
    void suspend() override { restore(); }
    void resume() override { make_raw(); }
};
}  // namespace

std::unique_ptr<SysopTerminal> open_tty_terminal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct termios mode {};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
        const int e = errno ? errno : ENOTTY;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    // Opened without waiting (a modem line without carrier would block);
    // from here on writes may block like any terminal's.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    restore_fd = fd;
    restore_mode = mode;
    set_emergency_restore(emergency_restore);
    return std::make_unique<TtyTerminal>(fd, mode);
}

std::size_t MemoryTerminal::read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, input.size());
    std::memcpy(buffer, input.data(), n);
    input.erase(0, n);
    return n;
}

}  // namespace platform
