/*
 * Reads a file's lock and age from the kernel afresh on each call, so an answer may be outdated
 * once returned. Nothing is kept here between calls. The append functions work on a descriptor
 * that the caller holds from open to close.
 */
#include "platform/node_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

bool lock_held_on(std::string_view path) {
    const std::string p(path);
    // O_NONBLOCK: a FIFO planted under the name must not hold the reader.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Probes with a read lock over the whole file (length 0), which only a write lock
        // conflicts with; the kernel puts F_UNLCK here when none does.
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}

std::optional<long long> file_age_ms(std::string_view path) {
    struct stat st {};
    if (::lstat(std::string(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms.
    const long long ms = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                         (now.tv_nsec - st.st_mtim.tv_nsec) / 1'000'000;
    return ms < 0 ? 0 : ms;
}

int file_touch(std::string_view path) {
    return ::utimensat(AT_FDCWD, std::string(path).c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

std::string local_date_time() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text, n);
}

int append_file_open(std::string_view path) {
    // With O_NONBLOCK a FIFO that has no reader fails the open instead of blocking it.
    const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          0640);
    if (fd < 0) return -errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    return fd;
}

int append_file_write(int fd, std::string_view line) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0) return errno;
    // Bytes of a short write stay in the file, so sending the line again would repeat them.
    return static_cast<std::size_t>(n) == line.size() ? 0 : EIO;
}

void append_file_close(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
