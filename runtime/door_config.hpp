// The command line and configuration lines 1 to 5: which drop file to read
// and where, or a local logon.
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

// Fills DoorConfig lines 1-5 and CallerInfo, or ends the door with the
// start-up failure message.
void read_config();

// The drop-file directory with its final separator: "/" appended unless it
// ends with "/" or "\" already (an empty line gives "/").
std::string with_final_separator(std::string_view dir);

}  // namespace runtime
