// A DOOR.SYS as a BBS writes it, for tests and benchmarks: 36 lines joined
// with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Joins lines with CR LF, the door's line end, including after the last.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// The 36 lines of a DOOR.SYS for `caller` on `node`, reached by `port` at
// `speed`, with 60 minutes and colour; callers set the other lines they need
// (line n is element n - 1).
inline std::vector<std::string> door_sys_lines(std::string_view port, std::string_view speed, int node,
                                               std::string_view caller) {
    std::vector<std::string> lines(36, "");
    lines[0] = std::string(port);
    lines[1] = std::string(speed);
    lines[3] = std::to_string(node);
    lines[9] = std::string(caller);
    lines[18] = "60";
    lines[19] = "GR";
    return lines;
}
