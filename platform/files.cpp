/*
 * Opens, reads, lists and deletes host files whose names may be written in DOS style. read_file,
 * try_open and delete_file look names up through resolve_path, which falls back to a search that
 * ignores case, while the calls meant to be exact only convert the separators with host_path.
 * These three then go through open_as, which enforces FileKind and expects a path already
 * resolved. Errors travel as errno values, so errno has to be picked up before a later call can
 * overwrite it.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {
// Splits a converted path into its directory (with the final "/", or "./"
// when there is none) and its last component.
std::pair<std::string, std::string> split(const std::string& p) {
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return {"./", p};
    return {p.substr(0, slash + 1), p.substr(slash + 1)};
}

// Only the last component is matched without regard to case; the directory must be spelled as it
// is on disk. When several entries match, the first one in directory order wins, and when none
// does, `p` comes back unchanged.
std::string find_by_case(const std::string& p) {
    const auto [dir, name] = split(p);
    if (name.empty()) return p;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return p;
    std::string found = p;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            // The "./" that split supplies is left out again: "DOOR.SYS" resolves to "door.sys",
            // not "./door.sys".
            found = (p.find('/') == std::string::npos ? std::string() : dir) + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// `error` is evaluated before the call, so passing errno here keeps the read's error even if close
// changes it.
int close_keeping(int fd, int error) {
    ::close(fd);
    return error;
}
}  // namespace

std::string host_path(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string resolve_path(std::string_view path) {
    const std::string p = host_path(path);
    struct stat st {};
    // lstat lets a dangling link count as found under its exact name. Only ENOENT starts the
    // search; after any other error the path is returned as it is, and the caller's own open
    // reports the failure.
    if (p.empty() || ::lstat(p.c_str(), &st) == 0 || errno != ENOENT) return p;
    return find_by_case(p);
}

ReadResult read_file(std::string_view path, std::string& contents) {
    contents.clear();
    const std::string p = resolve_path(path);
    const int fd = open_as(p, O_RDONLY, FileKind::any);
    if (fd < 0) return {errno, 0};
    char buffer[4096];
    ssize_t n = 0;
    // An interrupted read is tried again; any other error ends the loop with the bytes so far kept
    // in `contents`.
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n > 0)
            contents.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            return {0, close_keeping(fd, errno)};
    }
    return {0, close_keeping(fd, 0)};
}

int open_as(const std::string& path, int flags, FileKind kind) {
    flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (kind == FileKind::any) return ::open(path.c_str(), flags);
    // Looked at before opening, so that no device or FIFO is ever opened;
    // checked again on the descriptor, for a name swapped in between.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
        // A link that took the name after the lstat makes O_NOFOLLOW fail with ELOOP; it is
        // reported as absent, like other nodes that are not regular files.
        if (errno == ELOOP) errno = ENOENT;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int try_open(std::string_view path, bool read_write, FileKind kind) {
    const std::string p = resolve_path(path);
    if (p.empty()) return ENOENT;
    const int fd = open_as(p, read_write ? O_RDWR : O_RDONLY, kind);
    if (fd < 0) return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

// The open is a test: unlink needs rights on the directory only, so without it a file that cannot
// be read could still be deleted.
int delete_file(std::string_view path, FileKind kind) {
    const std::string p = resolve_path(path);
    const int fd = open_as(p, O_RDONLY, kind);
    if (fd < 0) return errno;
    if (::close(fd) != 0) return errno;
    return ::unlink(p.c_str()) == 0 ? 0 : errno;
}

std::string directory_part(std::string_view path) {
    const std::string p = host_path(path);
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

int list_directory_of(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    const std::string dir = split(host_path(path)).first;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errno;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(d);
    return error;
}

int remove_exact(std::string_view path) {
    const std::string p = host_path(path);
    return ::unlink(p.c_str()) == 0 ? 0 : errno;
}

int check_directory_of(std::string_view path) {
    const std::string dir = split(host_path(path)).first;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errno;
    ::closedir(d);
    return 0;
}

bool regular_file_exactly(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::lstat(host_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int file_identity(std::string_view path, FileIdentity& id) {
    struct stat st {};
    if (path.empty()) return ENOENT;
    if (::lstat(host_path(path).c_str(), &st) != 0) return errno;
    // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007. `id` is left
    // untouched on failure.
    id = FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                      static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      static_cast<long long>(st.st_size)};
    return 0;
}

bool is_directory(std::string_view path) {
    // stat follows links here, so a link to a directory counts as one.
    struct stat st {};
    return !path.empty() && ::stat(host_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
