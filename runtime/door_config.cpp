#include "runtime/door_config.hpp"

#include <cerrno>
#include <cstring>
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

// Asks for nothing but the name, again after each empty answer. The other caller fields keep what
// they hold; with the default baud_rate of 0 the session counts as local.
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

// An absent second parameter reads as empty, so it compares unequal and no separate count check is
// needed.
bool local_logon_requested() { return upper_case(command_line.param(2)) == "/L"; }

std::string with_final_separator(std::string_view dir) {
    std::string d(dir);
    if (d.empty() || (d.back() != '/' && d.back() != '\\')) d += '/';
    return d;
}

// Returns the first fault in line order, so a file with several faults reports one at a time.
std::optional<ConfigFault> door_lines_fault(const std::vector<std::string>& lines) {
    constexpr int needed = 9;
    if (lines.size() < needed)
        return ConfigFault{static_cast<int>(lines.size()) + 1, "is missing: the file has " +
                                                                   std::to_string(lines.size()) + " lines, and " +
                                                                   std::to_string(needed) + " are needed"};
    const auto number = [&lines](int n) { return number_by_value(lines[static_cast<std::size_t>(n - 1)]); };
    const auto not_a_number = [&lines](int n, const char* what) {
        return ConfigFault{
            n, std::string("(") + what + ") is not a number: '" + lines[static_cast<std::size_t>(n - 1)] + "'"};
    };
    // Tested before the range check below, which dereferences the number. There a value of 40000
    // becomes -25536 in 16 bits and is refused.
    if (!number(6)) return not_a_number(6, "the highest node number");
    // Kept in 16 bits, as it is stored.
    if (const auto highest = static_cast<std::int16_t>(*number(6)); highest < 1)
        return ConfigFault{6, "(the highest node number) is " + std::to_string(highest) + ": it must be 1 or more"};
    if (lines[6].empty()) return ConfigFault{7, "(the node directory) is empty: it must name the node directory"};
    if (!number(8)) return not_a_number(8, "the kick security level");
    if (!number(9)) return not_a_number(9, "a number, not used");
    return std::nullopt;
}

std::string config_fault_message(std::string_view path, const ConfigFault& fault) {
    return "\xfe Error in configuration file '" + std::string(path) + "'! Line " + std::to_string(fault.line) + " " +
           fault.reason + ".";
}

namespace {
// Why lines 1 to 5 could not be read: line 5 is the one numeric item.
std::string first_lines_fault(const TextFile& f) {
    if (f.error > 0) return "It cannot be read (" + std::string(std::strerror(f.error)) + ").";
    TextFile again;
    text_open_bytes(again, f.data, LineEnds::any);
    text_skip_lines(again, 4);
    const std::string line5 = text_read_line(again);
    return "Line 5 (the locked port speed, or 0) is not a number" + (line5.empty() ? "" : ": '" + line5 + "'") + ".";
}

// `--drop PATH` names something that is there; a missing node directory
// would otherwise send the door to its parent, where another node's drop
// file may lie.
void check_drop_path() {
    const std::string& path = command_line.drop_path;
    if (path.empty()) return;
    const int e = platform::try_open(path, false);
    // Only these two errors mean that nothing is there; any other, such as a refused permission,
    // passes this check.
    if (e == ENOENT || e == ENOTDIR)
        door_startup_failure("\xfe ERROR: --drop names '" + path + "', which does not exist (" + std::strerror(e) +
                             ")!");
}
}  // namespace

void read_config() {
    if (command_line.param_count() < 1)
        door_startup_failure("\xfe ERROR: Config file name not specified on command line! (see gabblery --help)");
    const std::string path = command_line.param(1);
    TextFile f;
    if (text_open(f, path, LineEnds::any) != 0) door_startup_failure("\xfe ERROR: Unable to open file '" + path + "'!");
    const std::string bbs_type = text_read_line(f);
    door_config.drop_file_dir = text_read_line(f);
    if (!command_line.drop_path.empty()) {
        const bool directory = platform::is_directory(command_line.drop_path);
        door_config.drop_file_dir = drop_directory(command_line.drop_path, directory);
        door_config.drop_file_named = directory ? std::string() : drop_file_name_part(command_line.drop_path);
    }
    text_skip_line(f);
    text_skip_line(f);
    door_config.locked_baud = text_read_number_line(f);
    text_close(f);
    if (f.failed()) door_startup_failure("\xfe Error in configuration file '" + path + "'! " + first_lines_fault(f));

    // Returns before the --drop check and the keyword lookup, so a local logon starts even with a
    // missing drop path or an unknown BBS type.
    if (local_logon_requested()) {
        local_logon();
        return;
    }
    check_drop_path();
    door_config.drop_file_dir = with_final_separator(door_config.drop_file_dir);
    // The table's keywords are upper case, so "door32" in the file selects DOOR32. The whole line
    // must match.
    const std::string wanted = upper_case(bbs_type);
    const DropFileReader* reader = nullptr;
    for (const DropFileReader& r : readers)
        if (!reader && wanted == r.keyword) reader = &r;
    if (!reader) door_startup_failure("\xfe Error in configuration--invalid BBS type '" + wanted + "'!");
    door_config.bbs_type = reader->kind;
    // The reader takes no arguments, so the directory, file name and kind must be in door_config
    // before this call.
    reader->read();
    if (door_config.locked_baud != 0) {
        platform::console_write("\xfe Serial port locked at: " + std::to_string(door_config.locked_baud) + "\r\n");
        platform::console_flush();
    }
}

}  // namespace runtime
