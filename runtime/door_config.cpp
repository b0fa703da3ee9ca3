#include "runtime/door_config.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/text_file.hpp"

namespace runtime {

namespace {
struct DropFileReader {
    const char* keyword;
    DropFileKind kind;
    void (*read)();
};

// Compared in this order; the first equal keyword selects the reader.
constexpr DropFileReader readers[] = {
    {"GAP", DropFileKind::gap, read_door_sys},    {"PCB", DropFileKind::pcb, read_pcboard_sys},
    {"SF", DropFileKind::sf, read_sfdoors_dat},   {"RBBS", DropFileKind::rbbs, read_dorinfo_def},
    {"WC", DropFileKind::wc, read_callinfo_bbs},  {"TRIBBS", DropFileKind::tribbs, read_tribbs_sys},
    {"WWIV", DropFileKind::wwiv, read_chain_txt}, {"DOOR32", DropFileKind::door32, read_door32_sys},
};

void local_logon() {
    platform::console_trust_keyboard();
    platform::console_write("\xfe Local Logon\r\n");
    while (caller_info.user_name.empty()) {
        platform::console_write("\xfe Please enter your name: ");
        caller_info.user_name = platform::console_read_line();
    }
}
}  // namespace

std::uint8_t upper_case(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

std::string upper_case(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(upper_case(static_cast<std::uint8_t>(c)));
    return out;
}

bool local_logon_requested() { return upper_case(command_line.param(2)) == "/L"; }

std::string with_final_separator(std::string_view dir) {
    std::string d(dir);
    if (d.empty() || (d.back() != '/' && d.back() != '\\')) d += '/';
    return d;
}

void read_config() {
    if (command_line.param_count() < 1)
        door_startup_failure("\xfe ERROR: Config file name not specified on command line!");
    const std::string path = command_line.param(1);
    TextFile f;
    if (text_open(f, path, LineEnds::any) != 0) door_startup_failure("\xfe ERROR: Unable to open file '" + path + "'!");
    const std::string bbs_type = text_read_line(f);
    door_config.drop_file_dir = text_read_line(f);
    if (!command_line.drop_path.empty())
        door_config.drop_file_dir = drop_directory(command_line.drop_path,
                                                   platform::is_directory(command_line.drop_path));
    text_skip_line(f);
    text_skip_line(f);
    door_config.locked_baud = text_read_number_line(f);
    text_close(f);
    if (f.failed()) door_startup_failure("\xfe Error in configuration file '" + path + "'!");

    if (local_logon_requested()) {
        local_logon();
        return;
    }
    door_config.drop_file_dir = with_final_separator(door_config.drop_file_dir);
    const std::string wanted = upper_case(bbs_type);
    const DropFileReader* reader = nullptr;
    for (const DropFileReader& r : readers)
        if (!reader && wanted == r.keyword) reader = &r;
    if (!reader) door_startup_failure("\xfe Error in configuration--invalid BBS type '" + wanted + "'!");
    door_config.bbs_type = reader->kind;
    reader->read();
    if (door_config.locked_baud != 0) {
        platform::console_write("\xfe Serial port locked at: " + std::to_string(door_config.locked_baud) + "\r\n");
        platform::console_flush();
    }
}

}  // namespace runtime
