#include "platform/line_drain.hpp"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/clock.hpp"

namespace platform {

namespace {
constexpr char esc = 0x1B;

bool final_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x40 && b <= 0x7E;
}

EscapeState step(EscapeState s, char c) {
    switch (s) {
    case EscapeState::text: return c == esc ? EscapeState::escape : EscapeState::text;
    case EscapeState::escape: return c == '[' ? EscapeState::csi : EscapeState::text;
    case EscapeState::csi: return final_byte(c) ? EscapeState::text : EscapeState::csi;
    }
    return EscapeState::text;
}

// Unix98 pseudo-terminal slaves.
bool is_pty_slave(const struct stat& st) { return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143; }

// Bytes written to `fd` and not yet read at the other end; nothing when the
// descriptor cannot tell.
std::optional<int> unread(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    int n = 0;
    if (S_ISSOCK(st.st_mode)) return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? std::optional(n) : std::nullopt;
    if (S_ISFIFO(st.st_mode)) return ::ioctl(fd, FIONREAD, &n) == 0 ? std::optional(n) : std::nullopt;
    if (S_ISCHR(st.st_mode) && ::isatty(fd) && !is_pty_slave(st))
        return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? std::optional(n) : std::nullopt;
    return std::nullopt;
}

bool pty(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && is_pty_slave(st);
}

// A short sleep that an ending signal does not cut short on its own.
void nap(std::int64_t ms) {
    pollfd none{-1, 0, 0};
    clock().poll(&none, 1, static_cast<int>(std::clamp<std::int64_t>(ms, 0, 20)));
}
}  // namespace

EscapeState escape_state_after(EscapeState s, std::string_view bytes) {
    // After a final byte other than "[" the stream is in text, whatever it
    // stood in before: only what follows the last one needs stepping.
    std::size_t from = bytes.size();
    while (from > 0 && !(final_byte(bytes[from - 1]) && bytes[from - 1] != '[')) --from;
    if (from > 0) s = EscapeState::text;
    for (const char c : bytes.substr(from)) s = step(s, c);
    return s;
}

std::size_t escape_rest(EscapeState s, std::string_view next) {
    std::size_t i = 0;
    while (s != EscapeState::text && i < next.size()) s = step(s, next[i++]);
    return i;
}

void wait_until_read(int fd, std::int64_t last_write_ms, std::int64_t until_ms) {
    if (fd < 0) return;
    if (pty(fd)) {
        const std::int64_t settled = std::min(last_write_ms + pty_settle_ms, until_ms);
        for (std::int64_t now = clock().monotonic_ms(); now < settled; now = clock().monotonic_ms()) nap(settled - now);
        return;
    }
    for (;;) {
        const std::optional<int> left = unread(fd);
        const std::int64_t now = clock().monotonic_ms();
        if (!left || *left <= 0 || now >= until_ms) return;
        nap(until_ms - now);
    }
}

}  // namespace platform
