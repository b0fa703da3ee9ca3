/*
 * Writes text straight to the process's output and error descriptors, through one loop that
 * resumes after partial writes.
 */
#include "platform/standard_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin forever.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

bool write_standard_output(std::string_view text) { return write_all(STDOUT_FILENO, text); }
bool write_standard_error(std::string_view text) { return write_all(STDERR_FILENO, text); }

}  // namespace platform
