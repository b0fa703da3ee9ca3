// DOOR32.SYS: eleven lines written by today's BBS packages for native
// doors: comm type (0 local, 1 serial, 2 telnet), the handle of the open
// line, speed, BBS name, user record, real name, alias, security level,
// minutes left (seconds when WWIV writes it), emulation (0 ASCII, 1 ANSI and above) and node. The comm
// type and handle are kept in door32_line for the caller's line.
#include <algorithm>
#include <string_view>

#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/records.hpp"

namespace runtime {

Door32Line& door32_line = runtime_records().door32_line;

namespace {
constexpr DropFile door32_sys{"door32.sys", "door32.sys", "DOOR32.SYS"};

// Only a serial or telnet line has a caller on the other side; any other
// comm type is treated like 0, a local session.
bool remote_comm_type(std::int32_t type) { return type == 1 || type == 2; }

// Line 4 names the BBS software. WWIV writes seconds where the format has
// minutes.
bool written_by_wwiv(std::string_view bbs) {
    bbs = bbs.substr(std::min(bbs.find_first_not_of(' '), bbs.size()));
    const std::string_view word = bbs.substr(0, bbs.find_first_of(" /-"));
    return upper_case(word) == "WWIV";
}
}  // namespace

void read_door32_sys() {
    TextFile f;
    drop_text_open(f, door32_sys);
    CallerInfo& c = caller_info;
    const std::int32_t comm_type = text_read_number_line(f);
    const std::int32_t handle = text_read_number_line(f);
    const std::int32_t speed = text_read_number_line(f);
    const bool time_in_seconds = written_by_wwiv(text_read_line(f));
    text_skip_lines(f, 1);
    c.user_name = text_read_line(f);
    c.user_alias = text_read_line(f);
    c.security_level = low16(text_read_number_line(f));
    const std::int32_t time_left = text_read_number_line(f);
    c.minutes_allowed = allowance16(time_in_seconds ? time_left / 60 : time_left);
    c.ansi_enabled = text_read_number_line(f) >= 1;
    c.node_number = low16(text_read_number_line(f));
    drop_text_close(f, door32_sys);

    door32_line = Door32Line{comm_type, handle};
    // The port is the handle, connected by the serial driver, not a COM
    // number: com_port stays 0 whatever the type.
    c.com_port = 0;
    c.baud_rate = remote_comm_type(comm_type) ? speed : 0;
}

}  // namespace runtime
