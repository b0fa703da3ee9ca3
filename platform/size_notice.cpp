/*
 * Words a warning for a terminal smaller than the screen, reads how long it is to stay, and paints
 * it on a copy of the screen. The text from size_notice is empty when nothing is cut off, and
 * with_size_notice returns the copy unchanged for an empty text. The functions keep no state
 * between calls.
 */
#include "platform/size_notice.hpp"

#include <algorithm>
#include <vector>

namespace platform {

namespace {
std::string span_of(const char* one, const char* many, int first, int last) {
    if (first == last) return std::string(one) + " " + std::to_string(first);
    return std::string(many) + " " + std::to_string(first) + "-" + std::to_string(last);
}
}  // namespace

int size_notice_time(const char* setting) {
    if (!setting || !*setting) return size_notice_ms;
    int ms = 0;
    for (const char* p = setting; *p; ++p) {
        if (*p < '0' || *p > '9') return size_notice_ms;
        ms = ms * 10 + (*p - '0');
        // Checked after each digit, so ms is at most 10,000 before the next multiplication and a
        // long string of digits cannot overflow it.
        if (ms > size_notice_ms) return size_notice_ms;
    }
    return ms;
}

std::string size_notice(TermSize size) {
    std::vector<std::string> parts;
    if (size.rows < screen_rows) {
        // The first row lost: 24 rows give 25, and zero or negative sizes give 1.
        const int first = std::max(size.rows, 0) + 1;
        const char* what = first == screen_rows       ? " (the status line's 2nd row)"
                           : first == screen_rows - 1 ? " (the status line)"
                                                      : " (the status line and more)";
        parts.push_back(span_of("row", "rows", first, screen_rows) + what);
    }
    if (size.cols < screen_cols) parts.push_back(span_of("column", "columns", std::max(size.cols, 0) + 1, screen_cols));
    if (parts.empty()) return {};
    // The space after the word tells "row 25" from "rows 24-25"; two parts are always plural.
    const bool singular = parts.size() == 1 && (parts[0].starts_with("row ") || parts[0].starts_with("column "));
    std::string text = "\xFE Terminal " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                       " is below 80x25: " + parts[0];
    if (parts.size() > 1) text += " and " + parts[1];
    return text + (singular ? " is cut off" : " are cut off");
}

Screen with_size_notice(const Screen& screen, TermSize size, std::string_view notice) {
    Screen out = screen;
    const int rows = std::clamp(size.rows, 0, screen_rows);
    const int cols = std::clamp(size.cols, 0, screen_cols);
    if (rows == 0 || cols == 0 || notice.empty()) return out;
    // Rounds up: 100 bytes at 40 columns take 3 lines. Text beyond the visible rows is dropped.
    const int lines = std::min(
        rows, static_cast<int>((notice.size() + static_cast<std::size_t>(cols) - 1) / static_cast<std::size_t>(cols)));
    for (int line = 0; line < lines; ++line) {
        // Rows count from 1, so 2 lines on 24 rows fill rows 23 and 24.
        const int row = rows - lines + 1 + line;
        for (int col = 1; col <= cols; ++col) {
            const std::size_t at = static_cast<std::size_t>(line * cols + col - 1);
            const std::uint8_t ch = at < notice.size() ? static_cast<std::uint8_t>(notice[at]) : ' ';
            out.at(col, row) = Cell{ch, size_notice_attr};
        }
    }
    return out;
}

}  // namespace platform
