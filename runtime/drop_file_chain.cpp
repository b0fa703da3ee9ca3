// CHAIN.TXT: alias and name, security level, ANSI flag, seconds left, speed
// and port. The format carries no location and no node.
#include <algorithm>
#include <cstdint>

#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace {
constexpr DropFile chain_txt{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT"};

// Whole minutes, truncating toward zero. Divided at full width: a count above
// 32767 seconds (nine hours and more) would otherwise wrap to a negative
// time and end the session at once.
std::int16_t minutes_of_seconds(std::int32_t seconds) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(seconds / 60, INT16_MIN, INT16_MAX));
}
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
    c.minutes_allowed = minutes_of_seconds(text_read_number_line(f, NumberForm::fraction));
    text_skip_lines(f, 3);
    c.baud_rate = text_read_number_line(f);
    c.com_port = low16(text_read_number_line(f));
    drop_text_close(f, chain_txt);
}
