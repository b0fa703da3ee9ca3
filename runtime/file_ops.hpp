// File operations for the chat door's node files: errno results, 0 for
// success. Names are looked up exactly, then without regard to letter case.
#pragma once

#include <string_view>

// Opens the file read-only and closes it again.
int door_file_open_test(std::string_view name);
// Opens the file read-only, closes it, deletes it.
int door_file_remove(std::string_view name);
// Whether the directory that holds `name` can be read.
int door_directory_test(std::string_view name);

// The console's Ctrl-Break check.
void door_set_break_check(bool on);
