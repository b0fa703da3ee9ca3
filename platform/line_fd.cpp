#include "platform/line_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.hpp"
#include "platform/line_drain.hpp"
#include "platform/line_tty.hpp"
#include "platform/process.hpp"
#include "platform/telnet.hpp"

namespace platform {

namespace {
// Modem status is read at most once a timer tick: CTS is asked for every
// byte, and an ioctl per byte is what bursts are there to avoid.
constexpr std::int64_t modem_status_ms = 55;
// How long the last burst may take to leave when the line closes.
constexpr std::int64_t close_drain_ms = 2000;

bool is_socket(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

struct FdLine final : CallerLine {
    LineEnds ends;
    LineOptions options;
    int in_flags = -1, out_flags = -1;
    bool out_is_socket = false;
    bool in_is_socket = false;
    int tty_fd = -1;  // the descriptor whose termios we set, -1 when none is a tty
    struct termios saved {};
    struct termios mode {};
    bool modem_lines = false;  // the tty has DTR, RTS, CTS and DCD
    int modem_status = 0;
    std::int64_t modem_read_at = -1'000'000;
    int modem_wanted = -1;  // DTR and RTS as last set, -1 before the first
    std::string queue;
    telnet::Decoder decoder;
    bool gone = false;
    bool closed = false;
    // What was written so far (line_drain): where it stands in a sequence,
    // when it was last written to, and whether output was dropped since the
    // last send.
    EscapeState written = EscapeState::text;
    std::int64_t last_write_ms = -1;
    bool dropped = false;

    FdLine(const LineEnds& e, const LineOptions& o) : ends(e), options(o) {
        in_flags = ::fcntl(ends.in_fd, F_GETFL);
        if (in_flags >= 0) ::fcntl(ends.in_fd, F_SETFL, in_flags | O_NONBLOCK);
        if (ends.out_fd != ends.in_fd) {
            out_flags = ::fcntl(ends.out_fd, F_GETFL);
            if (out_flags >= 0) ::fcntl(ends.out_fd, F_SETFL, out_flags | O_NONBLOCK);
        }
        out_is_socket = is_socket(ends.out_fd);
        in_is_socket = ends.in_fd == ends.out_fd ? out_is_socket : is_socket(ends.in_fd);
        for (const int fd : {ends.in_fd, ends.out_fd}) {
            if (tty_fd < 0 && ::isatty(fd) && ::tcgetattr(fd, &saved) == 0) tty_fd = fd;
        }
        if (tty_fd >= 0) {
            mode = saved;
            tty_make_raw(mode);
            apply_mode();
            int status = 0;
            modem_lines = ::ioctl(tty_fd, TIOCMGET, &status) == 0;
            // A modem line also honours CTS inside the kernel, for what has
            // already been written there in a burst.
            if (modem_lines) {
                mode.c_cflag |= CRTSCTS;
                apply_mode();
            }
        }
        if (options.telnet && options.negotiate) queue += telnet::server_offer(decoder);
    }
    // Without close() (a door that never reached its shutdown), the modes
    // still go back; nothing waits here.
    ~FdLine() override { give_back(); }
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    void apply_mode() {
        if (tty_fd >= 0) ::tcsetattr(tty_fd, TCSANOW, &mode);
    }

    void hang_up() {
        if (gone) return;
        gone = true;
        queue.clear();
        // Only once the door's signal handling is in place: a test that
        // drives a line by itself has no handler, and the default would end it.
        if (signal_wake_fd() >= 0) ::raise(SIGHUP);
    }

    void refresh_modem_status() {
        const std::int64_t now = clock().monotonic_ms();
        if (now - modem_read_at < modem_status_ms && now >= modem_read_at) return;
        modem_read_at = now;
        if (::ioctl(tty_fd, TIOCMGET, &modem_status) != 0) modem_status = 0;
    }

    void send(std::string_view bytes) override {
        if (gone) return;
        dropped = false;  // what was dropped before is followed by what is sent now
        if (options.telnet)
            telnet::encode(bytes, queue);
        else
            queue.append(bytes);
    }

    ssize_t write_some() {
        if (out_is_socket) return ::send(ends.out_fd, queue.data(), queue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return ::write(ends.out_fd, queue.data(), queue.size());
    }

    void flush() override {
        while (!queue.empty() && !gone) {
            const ssize_t n = write_some();
            if (n > 0) {
                written = escape_state_after(written, std::string_view(queue).substr(0, static_cast<std::size_t>(n)));
                last_write_ms = clock().monotonic_ms();
                queue.erase(0, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                hang_up();  // EPIPE, ECONNRESET, EIO: the caller is gone
            }
        }
    }

    std::size_t capacity() const { return tty_fd >= 0 ? tty_line_queue_size : line_queue_size; }
    bool transmitter_empty() override { return gone || queue.size() < capacity(); }
    std::size_t room() override {
        if (gone) return capacity();  // what is sent vanishes
        return queue.size() < capacity() ? capacity() - queue.size() : 0;
    }
    std::size_t queued() const override { return queue.size(); }
    // The rest of a sequence already begun stays, to leave with the last burst.
    void discard() override {
        queue.resize(escape_rest(written, queue));
        dropped = true;
    }

    // A socket is read with recv: the same bytes as read, without the file
    // layer's work on every look (most looks find nothing).
    ssize_t read_some(std::uint8_t* buffer, std::size_t size) {
        if (in_is_socket) return ::recv(ends.in_fd, buffer, size, 0);
        return ::read(ends.in_fd, buffer, size);
    }

    std::size_t receive(std::uint8_t* buffer, std::size_t size) override {
        std::string data, reply;
        while (!gone && data.empty()) {
            const ssize_t n = read_some(buffer, size);
            if (n > 0) {
                const auto got = static_cast<std::size_t>(n);
                if (!options.telnet) return got;
                telnet::decode(decoder, {buffer, got}, data, reply);
                queue += reply;
                reply.clear();
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                hang_up();  // end of file, or EIO once a pseudo-terminal's other side has closed
            }
        }
        // Decoding never lengthens the data: it fits where it was read.
        data.copy(reinterpret_cast<char*>(buffer), data.size());
        return data.size();
    }

    bool carrier() override {
        if (gone) return false;
        if (!modem_lines) return true;
        refresh_modem_status();
        return (modem_status & TIOCM_CAR) != 0;
    }
    bool clear_to_send() override {
        if (gone || !modem_lines) return true;
        refresh_modem_status();
        return (modem_status & TIOCM_CTS) != 0;
    }
    bool modem_lines_polled() const override { return modem_lines && !gone; }
    bool hung_up() const override { return gone; }
    int input_fd() const override { return gone ? -1 : ends.in_fd; }
    int output_fd() const override { return gone ? -1 : ends.out_fd; }

    void set_modem_lines(bool dtr, bool rts) override {
        if (!modem_lines || gone) return;
        const int wanted = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
        if (wanted == modem_wanted) return;
        const int on = wanted;
        const int off = (TIOCM_DTR | TIOCM_RTS) & ~wanted;
        if (on) ::ioctl(tty_fd, TIOCMBIS, &on);
        if (off) ::ioctl(tty_fd, TIOCMBIC, &off);
        modem_wanted = wanted;
    }
    void set_rate(std::int32_t bps) override {
        if (tty_fd < 0 || gone) return;
        flush();
        tty_set_rate(mode, bps);
        apply_mode();
    }
    void set_format(int data_bits, int parity, int stop_bits) override {
        if (tty_fd < 0 || gone) return;
        flush();
        tty_set_format(mode, data_bits, parity, stop_bits);
        apply_mode();
    }

    // The last burst gets a short while to leave and, unless output was
    // dropped, to be read at the other end; then the descriptors get their
    // modes back.
    void close() override {
        const std::int64_t until = clock().monotonic_ms() + close_drain_ms;
        for (flush(); !closed && !queue.empty() && !gone && clock().monotonic_ms() < until; flush()) {
            pollfd p{ends.out_fd, POLLOUT, 0};
            clock().poll(&p, 1, 50);
        }
        if (!closed && !gone && !dropped && queue.empty() && last_write_ms >= 0)
            wait_until_read(ends.out_fd, last_write_ms, clock().monotonic_ms() + close_drain_ms);
        give_back();
    }

    // A tty gets back the settings it had, hang-up on close included: the
    // BBS that holds the line open keeps DTR up under a caller who goes back
    // to it, and the line's own setting decides once nobody holds it.
    void give_back() {
        if (closed) return;
        closed = true;
        if (tty_fd >= 0) ::tcsetattr(tty_fd, TCSANOW, &saved);
        // Output first: when both descriptors share one open file (stdio on
        // one socket), what input had before the door is what stays.
        if (out_flags >= 0) ::fcntl(ends.out_fd, F_SETFL, out_flags);
        if (in_flags >= 0) ::fcntl(ends.in_fd, F_SETFL, in_flags);
        if (ends.owned) {
            ::close(ends.in_fd);
            if (ends.out_fd != ends.in_fd) ::close(ends.out_fd);
        }
        gone = true;
    }
};
}  // namespace

std::unique_ptr<CallerLine> fd_line(const LineEnds& ends, const LineOptions& options) {
    return std::make_unique<FdLine>(ends, options);
}

}  // namespace platform
