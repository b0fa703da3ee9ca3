// CHAIN.TXT: alias and name, security level, ANSI flag, seconds left, speed
// and port. The format carries no location and no node.
#include <cstdint>

#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile chain_txt{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT"};
}  // namespace

void read_chain_txt() {
    TextFile f;
    drop_text_open(f, chain_txt);
    CallerInfo& c = caller_info;
    text_skip_lines(f, 1);
    c.user_alias = text_read_line(f);
    c.user_name = text_read_line(f);
    text_skip_lines(f, 7);
    c.security_level = low16(text_read_number_line(f));
    text_skip_lines(f, 2);
    c.ansi_enabled = text_read_line(f) == "1";
    text_skip_lines(f, 1);
    // Some BBS packages write the seconds as a real number ("3540.00").
    // Divided at full width, truncating toward zero, before the clamp.
    c.minutes_allowed = allowance16(text_read_number_line(f, NumberForm::fraction) / 60);
    text_skip_lines(f, 3);
    c.baud_rate = text_read_number_line(f);
    c.com_port = low16(text_read_number_line(f));
    drop_text_close(f, chain_txt);
}

}  // namespace runtime
