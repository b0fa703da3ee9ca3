// Files that other processes read while this one writes them. A file is
// written whole under a hidden temporary name beside its final place and
// only then given that name, so that no reader ever sees half of it; a
// reader takes a file by moving it to a hidden name of its own, so that
// what it reads is exactly what it removed. The hidden names begin with
// ".gabblery-" and the owner's node ("..-5-<pid>-<n>.tmp") and match no name
// that the door looks up. Results are errno
// values: 0 for success.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct TempFile {
    int fd = -1;
    std::string path;   // empty once published or discarded
    std::string bytes;  // what was written, for file systems without links
    std::string tried;  // the last name temp_create tried, for a report when it failed
};

// Hidden names made from now on carry `owner` (a node number), so that the
// owner's next start finds and removes what a killed process left.
void temp_set_owner(std::string_view owner);
// What every hidden name of `owner` in the directory of `beside` begins with.
std::string hidden_prefix(std::string_view beside, std::string_view owner);

// Creates a new, empty temporary file in the directory that holds `beside`.
int temp_create(TempFile& t, std::string_view beside);
int temp_write(TempFile& t, std::string_view bytes);
int temp_close(TempFile& t);
// Gives the closed file the name `target`, replacing a file of that name.
int temp_publish_replacing(TempFile& t, std::string_view target);
// Gives the closed file the name `target` only while no file has it;
// EEXIST when one has, and the temporary file stays for another try.
int temp_publish_new(TempFile& t, std::string_view target);
// Gives the closed file the further name `target` only while no file has
// it (EEXIST when one has); the temporary file stays, for more names.
int temp_link_new(const TempFile& t, std::string_view target);
// Gives the closed file the further name `target`, replacing a file of
// that name; the temporary file stays.
int temp_link_replacing(const TempFile& t, std::string_view target);
// Removes the temporary file, closing it first; errors are ignored.
void temp_discard(TempFile& t);

// Creates `path` as an empty file unless something has that name already
// (which is fine: the mark is made); never opens what is there.
int mark_file(std::string_view path);

// Moves the file `path` (exactly as named) to a fresh hidden name beside
// it and gives that name in `taken`; ENOENT when there was no such file.
int take_file(std::string_view path, std::string& taken);

}  // namespace platform
