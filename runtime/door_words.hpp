// Small rules of the door's words that start-up, the caller's line and the
// endings all read: letter case, a directory's final separator, and the
// local logon asked for on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// a to z become A to Z; every other byte stays.
std::uint8_t upper_case(std::uint8_t c);
std::string upper_case(std::string_view s);

// The command line asks for a local logon: "/L", in either case, as its
// second parameter.
bool local_logon_requested();

// The drop-file directory with its final separator: "/" appended unless it
// ends with "/" or "\" already (an empty line gives "/").
std::string with_final_separator(std::string_view dir);

}  // namespace runtime
