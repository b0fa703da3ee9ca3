// TRIBBS.SYS: name, security level, ANSI flag, minutes, city, node, port,
// speed and the alias on line 19. The existence test and the opening spell the
// name differently; the letter-case lookup makes both find the same file.
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile tribbs_sys{"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS"};
}  // namespace

void read_tribbs_sys() {
    TextFile f;
    drop_text_open(f, tribbs_sys);
    CallerInfo& c = caller_info;
    text_skip_lines(f, 1);
    c.user_name = text_read_line(f);
    text_skip_lines(f, 1);
    c.security_level = low16(text_read_number_line(f));
    text_skip_lines(f, 1);
    c.ansi_enabled = text_read_line(f) == "Y";
    c.minutes_allowed = allowance16(text_read_number_line(f));
    text_skip_lines(f, 1);
    c.user_location = location_text(text_read_line(f));  // the caller's city and state
    text_skip_lines(f, 1);
    c.node_number = low16(text_read_number_line(f));
    c.com_port = low16(text_read_number_line(f));
    c.baud_rate = text_read_number_line(f);
    text_skip_lines(f, 5);
    c.user_alias = text_read_line(f);
    drop_text_close(f, tribbs_sys);
}

}  // namespace runtime
