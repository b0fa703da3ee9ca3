// DOOR.SYS: the caller's port, speed, node, name, location, security level,
// minutes and graphics mode from fixed lines, and the alias on line 36.
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile door_sys{"door.sys", "door.sys", "DOOR.SYS", "\xFE ERROR: Could not read from file: ", ""};
}  // namespace

void read_door_sys() {
    TextFile f;
    drop_text_open(f, door_sys);
    CallerInfo& c = caller_info;
    c.com_port = fourth_character(text_read_line(f));
    // COM0 is how a BBS says "local": the speed line is not even looked at.
    if (c.com_port != 0) {
        c.baud_rate = text_read_number_line(f);
    } else {
        text_skip_line(f);
        c.baud_rate = 0;
    }
    text_skip_lines(f, 1);
    c.node_number = low16(text_read_number_line(f));
    text_skip_lines(f, 5);
    c.user_name = text_read_line(f);
    c.user_location = location_text(text_read_line(f));
    text_skip_lines(f, 3);
    c.security_level = low16(text_read_number_line(f));
    text_skip_lines(f, 3);
    c.minutes_allowed = allowance16(text_read_number_line(f));
    c.ansi_enabled = text_read_line(f) == "GR";
    text_skip_lines(f, 15);
    c.user_alias = text_read_line(f);
    drop_text_close(f, door_sys);
}

}  // namespace runtime
