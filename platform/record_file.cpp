#include "platform/record_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {

ReadResult read_at(std::string_view path, std::int64_t offset, std::size_t max, std::string& out, bool read_write,
                   FileKind kind) {
    out.clear();
    const std::string p = resolve_path(path);
    // Non-blocking, so that a FIFO or a terminal under a file's name gives
    // what it has at once instead of holding the door.
    const int fd = open_as(p, read_write ? O_RDWR : O_RDONLY, kind);
    if (fd < 0) return {errno, 0};
    int error = 0;
    if (offset >= 0) {
        char buffer[4096];
        // pread on regular files and devices; a pipe cannot be positioned,
        // so its only readable piece is the one at its start.
        const bool positioned = ::lseek(fd, 0, SEEK_CUR) >= 0;
        if (!positioned && offset != 0) error = ESPIPE;
        std::int64_t at = offset;
        while (error == 0 && out.size() < max) {
            const std::size_t want = std::min(sizeof buffer, max - out.size());
            const ssize_t n = positioned ? ::pread(fd, buffer, want, static_cast<off_t>(at)) : ::read(fd, buffer, want);
            if (n == 0) break;
            if (n < 0) {
                if (errno != EINTR) error = errno;
                continue;
            }
            out.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }
    ::close(fd);
    return {0, error};
}

ReadResult read_record(std::string_view path, std::size_t size, std::int64_t index, std::string& record) {
    const bool in_range = size > 0 && index >= 0 &&
                          index <= std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(size);
    ReadResult r = read_at(path, in_range ? index * static_cast<std::int64_t>(size) : -1, size, record, true);
    if (r.open_error == 0 && r.read_error == 0 && record.size() != size) r.read_error = ENODATA;
    return r;
}

}  // namespace platform
