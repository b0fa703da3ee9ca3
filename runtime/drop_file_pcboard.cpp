// PCBOARD.SYS and USERS: a 128-byte binary record that names the caller's
// record in the USERS file (400-byte records), which adds the city and the
// security level. Both files must pass the existence test before either is
// opened; fields are set only once both records have been read whole.
#include <cstdint>
#include <string>

#include "platform/record_file.hpp"
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile pcboard_sys{"pcboard.sys", "pcboard.sys", "PCBOARD.SYS"};
constexpr DropFile users{"USERS", "users", "USERS"};
constexpr std::size_t pcboard_record = 128;
constexpr std::size_t users_record = 400;

std::uint8_t byte_at(const std::string& r, std::size_t at) { return static_cast<std::uint8_t>(r[at]); }

std::int16_t int16_at(const std::string& r, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte_at(r, at) | byte_at(r, at + 1) << 8));
}

std::string blank_padded(const std::string& r, std::size_t at, std::size_t size) {
    return trim_blanks(std::string_view(r).substr(at, size));
}

void read_whole_record(const DropFile& file, std::int64_t index, std::size_t size, std::string& record) {
    const platform::ReadResult r = platform::read_record(drop_path(file.open_name), size, index, record);
    if (r.open_error != 0) drop_fail(file, DropFailure::cannot_open);
    if (r.read_error != 0) drop_fail(file, DropFailure::read_error);
}
}  // namespace

void read_pcboard_sys() {
    if (!drop_file_exists(drop_path(pcboard_sys.exist_name))) drop_fail(pcboard_sys, DropFailure::not_found);
    if (!drop_file_exists(drop_path(users.exist_name))) drop_fail(users, DropFailure::not_found);
    if (drop_file_after_test) drop_file_after_test();

    std::string pcb;
    read_whole_record(pcboard_sys, 0, pcboard_record, pcb);
    // Counted from 1; 0 and negative numbers ask for no record at all.
    const std::int16_t user_number = int16_at(pcb, 23);
    std::string user;
    read_whole_record(users, std::int64_t{user_number} - 1, users_record, user);

    CallerInfo& c = caller_info;
    // A digit character; any other byte lands outside 1-4, so no port.
    c.com_port = static_cast<std::int16_t>(byte_at(pcb, 125) - '0');
    c.node_number = byte_at(pcb, 111);                 // binary, not a digit
    c.baud_rate = value_of(blank_padded(pcb, 18, 5));  // "Local" gives 0
    c.user_name = blank_padded(pcb, 84, 25);
    c.user_alias = c.user_name;
    c.user_location = location_text(blank_padded(user, 25, 24));
    c.ansi_enabled = byte_at(pcb, 11) == 'Y';
    c.security_level = byte_at(user, 107);
    c.minutes_allowed = int16_at(pcb, 109);
}

}  // namespace runtime
