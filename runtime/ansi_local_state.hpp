// The local ANSI interpreter's record: what a sequence split over writes
// left. The console's own lives in the door kit's records.
#pragma once

#include <string>

namespace runtime {

struct AnsiLocalState {
    std::string pending;  // the sequence so far, starting with ESC; at most 255 bytes
    int saved_column = 1;
    int saved_row = 1;
};

}  // namespace runtime
