// DORINFO1.DEF: port and speed, the caller's name in two parts, location,
// graphics, security level and minutes. The node is not part of the format.
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace {
constexpr DropFile dorinfo{"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", "\xFE ERROR reading from file: ", ""};
}  // namespace

void read_dorinfo_def() {
    TextFile f;
    drop_text_open(f, dorinfo);
    CallerInfo& c = caller_info;
    for (int i = 0; i < 3; ++i) text_skip_line(f);
    c.com_port = fourth_character(text_read_line(f));
    // "2400 BAUD,N,8,1": the numeric item takes the leading number only.
    c.baud_rate = text_read_number_line(f);
    text_skip_line(f);
    const std::string first = text_read_line(f);
    // Joined with one blank even when the last name is empty.
    c.user_name = first + " " + text_read_line(f);
    c.user_alias = c.user_name;
    c.user_location = text_read_line(f);
    c.ansi_enabled = text_read_line(f) == "1";
    c.security_level = low16(text_read_number_line(f));
    c.minutes_allowed = allowance16(text_read_number_line(f));
    drop_text_close(f, dorinfo);
}
