// The doorbell's record: the bell this door holds, what it heard, and the
// bells it rang before. It lives in the platform's records.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// A line that a ring carried: the message's bytes, and for a relay or a
// relayed ring the line before them ("<ms>" when it was sent by the
// monotonic clock, then for a relay ring the nodes to pass it to).
struct BellLine {
    std::string message;
    std::string header;
    // A relay ring from this door's own user, whose header names the nodes
    // to pass the line to; one from anybody else is shown and not passed on.
    bool relay = false;
    bool operator==(const BellLine&) const = default;
};

// What the bell heard since the last take.
struct BellRings {
    bool rang = false;
    bool every_slot = false;  // a ring without a slot, or the bell was just opened
    int highest_slot = 0;     // the highest slot that a ring named
    std::vector<int> slots;   // every slot that a ring named, in order, once each
    // What line rings carried, in the order they came (bell_take_lines
    // takes them first).
    std::vector<BellLine> lines;
};

struct NodeBellState {
    int fd = -1;
    std::string path;
    unsigned own_uid = 0;  // the effective user when the bell was opened
    BellRings heard;
    // A socket connected to each bell rung before, by path (node_bell.cpp).
    std::map<std::string, int> rung_before;
};

}  // namespace platform
