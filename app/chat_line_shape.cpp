#include "app/chat_line_shape.hpp"

#include "runtime/caller_keys.hpp"

namespace app {

int chat_line_rows_above(const ChatLineShape& s) {
    const std::size_t first = static_cast<std::size_t>(s.start_column - 1) + s.header;
    // The first row ends with a line end: the text row begins below it.
    const auto header_rows = static_cast<int>(first / chat_line_columns) + 1;
    return header_rows + static_cast<int>((chat_line_lead + s.text) / chat_line_columns);
}

std::string chat_line_erase(const ChatLineShape& s) {
    std::string out = "\r\x1b[K";
    for (int i = chat_line_rows_above(s); i > 0; --i) out += "\x1b[A\x1b[K";
    return out;
}

std::string chat_line_shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += static_cast<char>(runtime::caller_key_shown(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace app
