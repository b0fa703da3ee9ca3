#include "platform/attach_protocol.hpp"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(std::string_view in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[static_cast<std::size_t>(i)]);
    return v;
}

// Hello fields are lines; a line end inside one would shift the rest.
std::string one_line(std::string_view s) {
    std::string out(s);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

template <typename T>
bool number(std::string_view text, T& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
}  // namespace

std::string attach_frame(char type, std::string_view payload) {
    std::string out;
    out.reserve(5 + payload.size());
    out.push_back(type);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

AttachParse attach_parse(std::string& buffer) {
    AttachParse r;
    std::size_t at = 0;
    while (buffer.size() - at >= 5) {
        const std::uint32_t length = get_u32(std::string_view(buffer).substr(at + 1, 4));
        if (length > attach_max_payload) {
            r.garbage = true;
            break;
        }
        if (buffer.size() - at - 5 < length) break;
        r.messages.push_back({buffer[at], buffer.substr(at + 5, length)});
        at += 5 + length;
    }
    buffer.erase(0, at);
    return r;
}

std::string attach_hello_encode(const AttachHello& h) {
    return std::to_string(h.node) + "\n" + std::to_string(h.pid) + "\n" + one_line(h.caller) + "\n" + one_line(h.doing);
}

std::optional<AttachHello> attach_hello_decode(std::string_view payload) {
    std::string_view field[4];
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = payload.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        field[i] = payload.substr(0, end);
        payload.remove_prefix(end + 1);
    }
    field[3] = payload;
    AttachHello h;
    if (!number(field[0], h.node) || !number(field[1], h.pid)) return std::nullopt;
    h.caller = field[2];
    h.doing = field[3];
    return h;
}

std::string attach_screen_encode(const Screen& s, unsigned bells) {
    std::string out(reinterpret_cast<const char*>(s.memory.data()), sizeof(ScreenMemory));
    out.push_back(static_cast<char>(s.cursor_x));
    out.push_back(static_cast<char>(s.cursor_y));
    out.push_back(static_cast<char>(s.cursor_shape & 0xFF));
    out.push_back(static_cast<char>(s.cursor_shape >> 8));
    out.push_back(static_cast<char>(std::min(bells, 8u)));
    return out;
}

std::optional<AttachScreen> attach_screen_decode(std::string_view payload) {
    if (payload.size() != attach_screen_size) return std::nullopt;
    AttachScreen a;
    for (std::size_t i = 0; i < a.memory.size(); ++i)
        a.memory[i] = Cell{static_cast<std::uint8_t>(payload[2 * i]), static_cast<std::uint8_t>(payload[2 * i + 1])};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[sizeof(ScreenMemory) + i]); };
    a.cursor_x = std::clamp<int>(byte(0), 1, screen_cols);
    a.cursor_y = std::clamp<int>(byte(1), 1, screen_rows);
    a.cursor_shape = static_cast<std::uint16_t>(byte(2) | (byte(3) << 8));
    a.bells = std::min<unsigned>(byte(4), 8u);
    return a;
}

void attach_screen_apply(const AttachScreen& a, Screen& s) {
    s.memory = a.memory;
    s.cursor_x = a.cursor_x;
    s.cursor_y = a.cursor_y;
    s.cursor_shape = a.cursor_shape;
    s.pending_bells += a.bells;
}

std::vector<std::uint8_t> attach_whole_keys(std::string_view payload) {
    std::vector<std::uint8_t> keys;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(payload[i]);
        if (c != 0) {
            keys.push_back(c);
        } else if (i + 1 < payload.size()) {
            keys.push_back(0);
            keys.push_back(static_cast<std::uint8_t>(payload[++i]));
        }
    }
    return keys;
}

}  // namespace platform
