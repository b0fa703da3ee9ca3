// Files on the host. Paths arrive as the sysop wrote them: "\" and "/" both
// separate components. A name is looked up exactly first, then without
// regard to letter case within its directory (DOS names such as DOOR.SYS
// against door.sys). Results are errno values: 0 for success.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `path` with every "\" turned into "/".
std::string host_path(std::string_view path);

// The existing file that `path` names, found exactly or by letter case;
// `path` itself (converted) when there is none.
std::string resolve_path(std::string_view path);

struct ReadResult {
    int open_error = 0;  // the file could not be opened
    int read_error = 0;  // it opened, but a read failed; contents hold what came before
};
// Reads the whole file.
ReadResult read_file(std::string_view path, std::string& contents);

// Opens the file (read-only, or for reading and writing) and closes it again.
int try_open(std::string_view path, bool read_write);

// Opens the file read-only, closes it, and deletes it.
int delete_file(std::string_view path);

// Whether the directory part of `path` (the current directory when there is
// none) can be listed.
int check_directory_of(std::string_view path);

}  // namespace platform
