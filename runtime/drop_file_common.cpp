/*
 * Takes a drop file from its configured name to an open text file, or ends the door with that
 * format's message. Opening tests existence, runs the hook and then opens; closing checks once for
 * read failures, so readers need no check after each line. Paths and messages follow the same rule
 * for a file named on the command line. The remaining helpers tidy or narrow single fields.
 */
#include "runtime/drop_file_common.hpp"

#include <algorithm>
#include <cerrno>

#include "platform/files.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/records.hpp"

namespace runtime {

// Bound to the field in the runtime records, so setting either one changes both.
std::function<void()>& drop_file_after_test = runtime_records().hooks.drop_file_after_test;

bool drop_file_exists(std::string_view name) { return !name.empty() && platform::try_open(name, true) == 0; }

std::string trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string location_text(std::string_view line) {
    // An empty line finds nothing either and counts as empty; a line that is kept keeps its outer
    // blanks.
    const bool empty = line.find_first_not_of(" ,") == std::string_view::npos;
    return empty ? std::string() : std::string(line);
}

namespace {
// Every format but PCBoard's is one file; PCBoard's USERS file lies beside
// the PCBOARD.SYS that `--drop` names.
bool named_on_command_line(std::string_view name) {
    // Case is folded because the USERS format spells its name both "USERS" and "users".
    return !door_config.drop_file_named.empty() && upper_case(name) != "USERS";
}
}  // namespace

std::string drop_path(std::string_view name) {
    if (named_on_command_line(name)) return door_config.drop_file_dir.str() + door_config.drop_file_named;
    return door_config.drop_file_dir.str() + std::string(name);
}

namespace {
// The file's name as it is on disk when it is there (door.sys for DOOR.SYS),
// else the name looked for: host paths are case-sensitive.
std::string name_on_disk(const DropFile& file) {
    const std::string found = platform::resolve_path(drop_path(file.open_name));
    // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
    const std::string name = found.substr(found.find_last_of('/') + 1);
    // Any error other than ENOENT still counts as there, so a file that refuses to open keeps its
    // disk spelling.
    const bool there = platform::try_open(found, false) != ENOENT;
    return there && upper_case(name) == upper_case(file.shown) ? name : std::string(file.shown);
}
}  // namespace

std::string drop_failure_message(const DropFile& file, DropFailure failure) {
    const std::string where = named_on_command_line(file.open_name)
                                  ? drop_path(file.open_name)
                                  : door_config.drop_file_dir.str() + name_on_disk(file);
    switch (failure) {
    case DropFailure::not_found: return "\xFE ERROR: " + where + " not found!";
    case DropFailure::cannot_open: return "\xFE ERROR opening file:  " + where + "!";
    case DropFailure::read_error: return std::string(file.read_error_lead) + where + std::string(file.read_error_tail);
    }
    return {};
}

void drop_fail(const DropFile& file, DropFailure failure) { door_startup_failure(drop_failure_message(file, failure)); }

void drop_text_open(TextFile& f, const DropFile& file) {
    if (!drop_file_exists(drop_path(file.exist_name))) drop_fail(file, DropFailure::not_found);
    if (drop_file_after_test) drop_file_after_test();
    if (text_open(f, drop_path(file.open_name), LineEnds::any) != 0) drop_fail(file, DropFailure::cannot_open);
}

void drop_text_close(TextFile& f, const DropFile& file) {
    text_close(f);
    // Read after text_close, so the failure state must survive closing.
    if (f.failed()) drop_fail(file, DropFailure::read_error);
}

// 70000 becomes 4464, and 40000 becomes -25536.
std::int16_t low16(std::int32_t n) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF)); }

std::int16_t allowance16(std::int32_t minutes) {
    // 40000 becomes 32767 here, where low16 would give -25536.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, INT16_MIN, INT16_MAX));
}

std::int16_t fourth_character(std::string_view line) {
    // The length test comes first because it guards line[3].
    if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
    return static_cast<std::int16_t>(line[3] - '0');
}

}  // namespace runtime
