// DORINFO1.DEF: port and speed, the caller's name in two parts, location,
// graphics, security level and minutes. The node is not part of the format,
// but some BBS packages name the file after the node (DORINFO2.DEF, ...):
// when DORINFO1.DEF is absent the lowest-numbered of those is read, and
// the node number is taken from its name.
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "runtime/door.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"

namespace runtime {

namespace {
constexpr DropFile dorinfo{"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", "\xFE ERROR reading from file: ", ""};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The file's names when it was found under a node's name.
struct NodeFile {
    std::string name;
    std::string shown;
};

// The lowest DORINFO<n>.DEF other than 1 in the drop-file directory; node 0
// when there is none.
std::int16_t node_dorinfo(NodeFile& file) {
    std::vector<std::string> names;
    if (platform::list_directory_of(drop_path(dorinfo.exist_name), names) != 0) return 0;
    std::int16_t best = 0;
    for (const std::string& name : names) {
        const std::int16_t n = dorinfo_node_of(name);
        if (n > 1 && (best == 0 || n < best)) {
            best = n;
            file.name = name;
        }
    }
    if (best != 0) file.shown = "DORINFO" + std::to_string(best) + ".DEF";
    return best;
}
}  // namespace

std::int16_t dorinfo_node_of(std::string_view name) {
    constexpr std::string_view head = "dorinfo", tail = ".def";
    if (name.size() <= head.size() + tail.size() || name.size() > head.size() + tail.size() + 4) return 0;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (lower(name[i]) != head[i]) return 0;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (lower(name[name.size() - tail.size() + i]) != tail[i]) return 0;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits[0] == '0') return 0;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return static_cast<std::int16_t>(n);
}

void read_dorinfo_def() {
    DropFile file = dorinfo;
    NodeFile named;
    std::int16_t node = 0;
    if (!door_config.drop_file_named.empty())
        node = dorinfo_node_of(door_config.drop_file_named);  // the file named on the command line
    else if (!drop_file_exists(drop_path(dorinfo.exist_name)) && (node = node_dorinfo(named)) != 0)
        file.exist_name = file.open_name = named.name, file.shown = named.shown;
    TextFile f;
    drop_text_open(f, file);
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
    c.user_location = location_text(text_read_line(f));
    // 2 is ANSI too: some BBS packages write it for their ANSI callers.
    const std::string graphics = text_read_line(f);
    c.ansi_enabled = graphics == "1" || graphics == "2";
    c.security_level = low16(text_read_number_line(f));
    c.minutes_allowed = allowance16(text_read_number_line(f));
    drop_text_close(f, file);
    if (node != 0) c.node_number = node;
}

}  // namespace runtime
