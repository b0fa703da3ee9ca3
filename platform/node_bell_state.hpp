// The doorbell's record: the bell this door holds, what it heard, and the
// bells it rang before. It lives in the platform's records.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// What the bell heard since the last take.
struct BellRings {
    bool rang = false;
    bool every_slot = false;  // a ring without a slot, or the bell was just opened
    int highest_slot = 0;     // the highest slot that a ring named
    std::vector<int> slots;   // every slot that a ring named, in order, once each
    // What line rings carried, in the order they came (bell_take_lines
    // takes them first).
    std::vector<std::string> lines;
};

struct NodeBellState {
    int fd = -1;
    std::string path;
    BellRings heard;
    // A socket connected to each bell rung before, by path (node_bell.cpp).
    std::map<std::string, int> rung_before;
};

}  // namespace platform
