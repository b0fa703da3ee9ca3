// Which host line the caller is on, as the sysop wires it. COM1 to COM4 are
// /dev/ttyS0 to /dev/ttyS3 unless GABBLERY_COMn names another line: a device
// path (a serial tty or a pseudo-terminal), "stdio" (read descriptor 0,
// write descriptor 1), or "fd:N" (an inherited, connected socket or tty).
// GABBLERY_LOCAL_LINE names the line, in the same words, for a drop file
// that says "local" while a caller is connected all the same.
// GABBLERY_TELNET ("on" or "off") overrides whether the line speaks telnet.
#pragma once

#include <string>
#include <string_view>

#include "platform/line_fd.hpp"

namespace platform {

struct LineTarget {
    enum class Kind { none, device, stdio, fd };
    Kind kind = Kind::none;
    std::string path;  // a device
    int fd = -1;       // fd:N
    bool operator==(const LineTarget&) const = default;
};

enum class TelnetSetting { unset, on, off };

// "stdio", "fd:N" with N a decimal number, or else a device path; nullptr
// or empty text names no line.
LineTarget parse_line_target(const char* text);
TelnetSetting parse_telnet_setting(const char* text);

// The line of COMn (n = 1 to 4), from the environment.
LineTarget com_port_line(int port);
// True when COMn has no setting of its own and its default tty is the
// machine's system console, which only a setting that names it may open.
bool com_port_default_is_console(int port);
// Whether the kernel's list of consoles (/proc/consoles: a name, flags and
// "major:minor" on each line) holds the tty `name` or that device.
bool consoles_include(std::string_view proc_consoles, std::string_view name, unsigned dev_major, unsigned dev_minor);
// GABBLERY_LOCAL_LINE; kind none when it is not set.
LineTarget local_line();
TelnetSetting telnet_setting();

// Whether `fd` is a descriptor open in this process.
bool descriptor_open(long fd);
// Whether `fd` is an open stream socket with a peer: a caller's connection.
bool descriptor_is_connected_socket(long fd);

// How a line is named to the sysop in messages: the path, "stdio", "fd:N".
std::string line_name(const LineTarget& target);

// Opens a device without waiting for carrier and without making it the
// controlling terminal; stdio and fd:N must be open already. Returns 0 or
// the errno value.
int line_ends_open(const LineTarget& target, LineEnds& ends);

}  // namespace platform
