#include "runtime/file_ops.hpp"

#include "platform/files.hpp"
#include "platform/process.hpp"

int door_file_open_test(std::string_view name) { return platform::try_open(name, false); }
int door_file_remove(std::string_view name) { return platform::delete_file(name); }
int door_directory_test(std::string_view name) { return platform::check_directory_of(name); }
void door_set_break_check(bool on) { platform::set_break_check(on); }
