// CALLINFO.BBS: name, a speed code, location, security level, minutes,
// colour, the port on line 29 and the node on line 35.
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile callinfo{"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS"};

// Code 5 and unknown codes leave the speed at 0: a local session. Text that
// is no number converts to 0 and so means 2400.
std::int32_t speed_of_code(std::int32_t code, std::int32_t unchanged) {
    switch (code) {
    case 0: return 2400;
    case 1: return 300;
    case 2: return 1200;
    case 3: return 9600;
    case 4: return 19200;
    case 5: return 0;
    default: return unchanged;
    }
}
}  // namespace

void read_callinfo_bbs() {
    TextFile f;
    drop_text_open(f, callinfo);
    CallerInfo& c = caller_info;
    c.user_name = text_read_line(f);
    c.user_alias = c.user_name;
    c.baud_rate = speed_of_code(value_of(text_read_line(f)), c.baud_rate);
    c.user_location = location_text(text_read_line(f));
    c.security_level = low16(text_read_number_line(f));
    c.minutes_allowed = allowance16(text_read_number_line(f));
    c.ansi_enabled = text_read_line(f) == "COLOR";
    text_skip_lines(f, 22);
    c.com_port = fourth_character(text_read_line(f));
    text_skip_lines(f, 5);
    c.node_number = low16(text_read_number_line(f));
    drop_text_close(f, callinfo);
}

}  // namespace runtime
