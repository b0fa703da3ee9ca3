// What a sysop function must give back: the whole screen, text and colours,
// and the cursor, but for the last two cells of row 23, which the redraw
// never sends (a character there could scroll the screen).
#pragma once

#include <string>

#include "harness.hpp"

namespace e2e {

inline std::string picture(const VirtualTerminal& t) {
    std::string out;
    for (int row = 1; row <= t.rows(); ++row) {
        for (int col = 1; col <= t.cols(); ++col) {
            if (row == 23 && col >= 79) continue;
            const CellInfo c = t.cell(col, row);
            out += c.glyph + "/" + std::to_string(c.fg) + "/" + std::to_string(c.bg) + " ";
        }
        out += "\n";
    }
    const CursorInfo c = t.cursor();
    return out + "cursor " + std::to_string(c.col) + "," + std::to_string(c.row) + (c.visible ? " visible" : "");
}

}  // namespace e2e
