// The command line and configuration lines 1 to 5: which drop file to read
// and where, or a local logon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What is wrong with a configuration file for the door: a line that is
// missing, not a number where one is read (6, 8, 9), a highest node below 1
// (line 6) or an empty node directory (line 7).
struct ConfigFault {
    int line = 0;
    std::string reason;  // follows "Line N "
};
// `lines` are the file's first lines as read, at most nine; lines after
// nine are options and never a fault.
std::optional<ConfigFault> door_lines_fault(const std::vector<std::string>& lines);
// The start-up failure's message for `fault` in the file `path`.
std::string config_fault_message(std::string_view path, const ConfigFault& fault);

}  // namespace runtime
