#include "platform/publish.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/records.hpp"

namespace platform {

namespace {
// Node files carry private lines: no rights for other users of the
// machine; the group keeps what the umask gives it, for doors of several
// users that share a group-writable directory.
constexpr mode_t node_file_mode = 0660;

unsigned long& hidden_counter = platform_records().publish.hidden_counter;
std::string& owner_tag = platform_records().publish.owner_tag;

std::string hidden_name(std::string_view beside, const char* suffix) {
    const std::string owner = owner_tag.empty() ? std::string() : owner_tag + "-";
    return directory_part(beside) + ".gabblery-" + owner + std::to_string(::getpid()) + "-" +
           std::to_string(++hidden_counter) + suffix;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Whether a failed link or no-replace rename means only that the file
// system cannot do it.
bool unsupported(int e) { return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL || e == EMLINK; }

// The last resort on file systems without links or no-replace renames: an
// exclusive create in place. Still exclusive; a reader may then see the
// file before its bytes are in.
int write_exclusive(const TempFile& t, const std::string& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, node_file_mode);
    if (fd < 0) return errno;
    int e = write_all(fd, t.bytes);
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) ::unlink(target.c_str());
    return e;
}

int copy_exclusive(TempFile& t, const std::string& target) {
    const int e = write_exclusive(t, target);
    if (e == 0) temp_discard(t);
    return e;
}
}  // namespace

void temp_set_owner(std::string_view owner) { owner_tag = owner; }

std::string hidden_prefix(std::string_view beside, std::string_view owner) {
    return directory_part(beside) + ".gabblery-" + std::string(owner) + "-";
}

int temp_create(TempFile& t, std::string_view beside) {
    t = TempFile{};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hidden_name(beside, ".tmp");
        t.tried = name;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, node_file_mode);
        if (fd >= 0) {
            t.fd = fd;
            t.path = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;  // EEXIST: left over by an earlier process with this id
    }
    return EEXIST;
}

int temp_write(TempFile& t, std::string_view bytes) {
    if (t.fd < 0) return EBADF;
    t.bytes.append(bytes);
    return write_all(t.fd, bytes);
}

int temp_close(TempFile& t) {
    if (t.fd < 0) return EBADF;
    const int r = ::close(t.fd);
    t.fd = -1;
    return r == 0 ? 0 : errno;
}

int temp_publish_replacing(TempFile& t, std::string_view target) {
    if (t.path.empty()) return EBADF;
    const std::string to = host_path(target);
    if (::rename(t.path.c_str(), to.c_str()) != 0) return errno;
    t.path.clear();
    return 0;
}

int temp_publish_new(TempFile& t, std::string_view target) {
    if (t.path.empty()) return EBADF;
    const std::string to = host_path(target);
    if (::link(t.path.c_str(), to.c_str()) == 0) {
        temp_discard(t);
        return 0;
    }
    if (!unsupported(errno)) return errno;
    if (::renameat2(AT_FDCWD, t.path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        t.path.clear();
        return 0;
    }
    if (!unsupported(errno)) return errno;
    return copy_exclusive(t, to);
}

int temp_link_new(const TempFile& t, std::string_view target) {
    if (t.path.empty()) return EBADF;
    const std::string to = host_path(target);
    if (::link(t.path.c_str(), to.c_str()) == 0) return 0;
    if (!unsupported(errno)) return errno;
    return write_exclusive(t, to);
}

int temp_link_replacing(const TempFile& t, std::string_view target) {
    if (t.path.empty()) return EBADF;
    // A second name of the same file, then renamed over the target.
    TempFile copy;
    copy.bytes = t.bytes;
    copy.path = hidden_name(t.path, ".tmp");
    int e = temp_link_new(t, copy.path);
    if (e == 0) e = temp_publish_replacing(copy, target);
    if (e != 0) temp_discard(copy);
    return e;
}

void temp_discard(TempFile& t) {
    if (t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    if (!t.path.empty()) ::unlink(t.path.c_str());
    t.path.clear();
}

int mark_file(std::string_view path) {
    const std::string p = host_path(path);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, node_file_mode);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    return ::close(fd) == 0 ? 0 : errno;
}

int take_file(std::string_view path, std::string& taken) {
    const std::string from = host_path(path);
    std::string to = hidden_name(path, ".taken");
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    taken = std::move(to);
    return 0;
}

}  // namespace platform
