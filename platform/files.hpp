// Files on the host. Paths arrive as the sysop wrote them: "\" and "/" both
// separate components. A name is looked up exactly first, then without
// regard to letter case within its directory (DOS names such as DOOR.SYS
// against door.sys). Results are errno values: 0 for success.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `path` with every "\" turned into "/".
std::string host_path(std::string_view path);

// The existing file that `path` names, found exactly or by letter case;
// `path` itself (converted) when there is none.
std::string resolve_path(std::string_view path);

// What may stand under a name. `any`: whatever the sysop names (a drop
// file may be a link or a device). `regular`: a node file, which any local
// user can plant: only a regular file reached without following a symbolic
// link counts, and anything else under the name is absent (ENOENT) and is
// never opened, so that it can neither show another file nor block.
enum class FileKind { any, regular };

struct ReadResult {
    int open_error = 0;  // the file could not be opened
    int read_error = 0;  // it opened, but a read failed; contents hold what came before
};
// Reads the whole file.
ReadResult read_file(std::string_view path, std::string& contents);

// Opens the file (read-only, or for reading and writing) and closes it again.
int try_open(std::string_view path, bool read_write, FileKind kind = FileKind::any);

// Opens the file read-only, closes it, and deletes it.
int delete_file(std::string_view path, FileKind kind = FileKind::any);

// Opens `path` (already resolved) with `flags`, never blocking on a FIFO or
// taking a terminal; for FileKind::regular as described there. Returns the
// descriptor, or -1 with errno set.
int open_as(const std::string& path, int flags, FileKind kind);

// The directory part of `path` as a host path, up to and including its last
// "/"; empty when there is none (the current directory).
std::string directory_part(std::string_view path);

// The names in the directory that holds `path`, "." and ".." left out, in
// the order the directory gives them.
int list_directory_of(std::string_view path, std::vector<std::string>& names);

// Deletes the file exactly as named, without opening it first.
int remove_exact(std::string_view path);

// Whether `path` names a directory (exactly as written).
bool is_directory(std::string_view path);

// Whether `path`, exactly as written, is a regular file (not followed
// through a symbolic link).
bool regular_file_exactly(std::string_view path);

// What tells one file from another under the same name: a file left in
// place and a file put there later differ in at least one of these.
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long modified_ns = 0, size = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};
// The identity of `path`, exactly as written, not followed through a
// symbolic link.
int file_identity(std::string_view path, FileIdentity& id);

// Whether the directory part of `path` (the current directory when there is
// none) can be listed.
int check_directory_of(std::string_view path);

// Whether `path`, found exactly or by letter case, is a directory.
bool is_directory(std::string_view path);

}  // namespace platform
