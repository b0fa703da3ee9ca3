// SFDOORS.DAT: name, speed, port, minutes, ANSI flag, security level and,
// on line 24, the node. The format carries no location.
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile sfdoors{"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT"};
}  // namespace

void read_sfdoors_dat() {
    TextFile f;
    drop_text_open(f, sfdoors);
    CallerInfo& c = caller_info;
    text_skip_lines(f, 1);
    c.user_name = text_read_line(f);
    c.user_alias = c.user_name;
    text_skip_lines(f, 2);
    c.baud_rate = text_read_number_line(f);
    c.com_port = low16(text_read_number_line(f));
    c.minutes_allowed = allowance16(text_read_number_line(f));
    text_skip_lines(f, 2);
    c.ansi_enabled = text_read_line(f) == "TRUE";
    c.security_level = low16(text_read_number_line(f));
    text_skip_lines(f, 12);
    c.node_number = low16(text_read_number_line(f));
    drop_text_close(f, sfdoors);
}

}  // namespace runtime
