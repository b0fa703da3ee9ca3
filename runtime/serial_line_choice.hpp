// Which host line the serial port opens, from the port number, the
// DOOR32.SYS line and the host's wiring. Pure, so every way of launching the
// door is tested without a line:
// 1. COM1 to COM4: the line wired to that port, but never the machine's
//    system console unless the port's setting names it;
// 2. otherwise DOOR32.SYS comm type 1 (serial) or 2 (telnet): its handle,
//    which speaks telnet for comm type 2 unless the telnet setting is off;
//    a handle that is no open descriptor (-1, as some packages write)
//    means the caller is on standard input and output;
// 3. otherwise, for a drop file that said "local", GABBLERY_LOCAL_LINE;
// 4. otherwise DOOR32.SYS comm type 0 whose handle is a connected socket:
//    the caller's connection, as some packages hand a telnet caller over,
//    spoken as telnet like comm type 2;
// 5. otherwise no line. A local logon (/L) never takes 2, 3 or 4.
// The telnet setting "on" makes any line telnet, with the door as the
// server that opens the negotiation.
#pragma once

#include <string>

#include "platform/line_open.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

struct CallerLineWiring {
    platform::LineTarget com;    // the line of the port asked for, when it is 1 to 4
    platform::LineTarget local;  // GABBLERY_LOCAL_LINE
    platform::TelnetSetting telnet = platform::TelnetSetting::unset;
    bool door32_handle_open = false;    // the DOOR32.SYS handle is an open descriptor
    bool door32_handle_socket = false;  // ... and a connected stream socket
    bool com_is_console = false;        // the port's line is the system console by default only
};

struct CallerLineChoice {
    platform::LineTarget target;  // kind none: no line
    platform::LineOptions options;
    std::string label;     // how the sysop is told which line failed
    bool refused = false;  // the line is the system console, which no default opens
};

CallerLineChoice choose_caller_line(int port, const Door32Line& door32, bool local_logon,
                                    const CallerLineWiring& wiring);

// The speed a caller on an open line is taken to have when the drop file
// gave none: what BBS packages write for their pseudo-terminals and sockets.
inline constexpr std::int32_t nominal_line_speed = 38400;

}  // namespace runtime
