/*
 * Turns one lstat of the host path into words for the entry's kind; any failure, even refused
 * access, reads the same as nothing there.
 */
#include "platform/node_entry.hpp"

#include <sys/stat.h>

#include "platform/files.hpp"

namespace platform {

std::string odd_entry_kind(std::string_view path) {
    struct stat st {};
    if (::lstat(host_path(path).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

}  // namespace platform
