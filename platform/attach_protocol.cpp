/*
 * Turns the traffic between a door and its viewer into bytes and back, without touching a socket.
 * The sender wraps an encoded payload in a frame; the receiver adds what it read to a buffer,
 * which the parser cuts into whole messages, and each payload then goes to the decoder for its
 * type. Decoders treat the payload as foreign: they check sizes, clamp numbers and replace
 * unprintable text before a caller sees it. No state is kept here; an unfinished message stays in
 * the caller's buffer.
 */
#include "platform/attach_protocol.hpp"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {
// Lowest byte first whatever the machine's own order, so 300 (012Ch) goes out as 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Needs at least four bytes in `in`; it starts at the last because that one is the highest.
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

// The bounds test comes first, so a sequence cut off by the end of the text counts as malformed
// and is not read past.
bool in(std::string_view s, std::size_t at, unsigned low, unsigned high) {
    return at < s.size() && static_cast<std::uint8_t>(s[at]) >= low && static_cast<std::uint8_t>(s[at]) <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (the ranges of the
// Unicode standard: no overlong forms, surrogates or code points past
// U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(s[at]);
    if (lead < 0x80) return 1;
    const auto tail = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (!in(s, at + i, 0x80, 0xBF)) return false;
        return true;
    };
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0, as do stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1, 1) ? 2 : 0;
    // Four lead bytes narrow the range of the second byte: E0 and F0 to shut out overlong forms,
    // ED surrogates, F4 code points past U+10FFFF. ED A0 80 therefore gives 0.
    const unsigned second_low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned second_high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (lead >= 0xE0 && lead <= 0xEF) return in(s, at + 1, second_low, second_high) && tail(2, 1) ? 3 : 0;
    if (lead >= 0xF0 && lead <= 0xF4) return in(s, at + 1, second_low, second_high) && tail(2, 2) ? 4 : 0;
    return 0;
}

// The whole text must be the number: an empty field, "12x" or a value too large for T fails.
template <typename T>
bool number(std::string_view text, T& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
}  // namespace

std::string attach_printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        const auto lead = static_cast<std::uint8_t>(text[at]);
        // C1 controls are the two-byte forms C2 80 to C2 9F.
        const bool control = length == 0 || lead < 0x20 || lead == 0x7F ||
                             (lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0);
        if (control)
            out += '.';
        else
            out.append(text.substr(at, length));
        // A malformed byte has length 0 but must still be stepped over, or the loop would never
        // end. FF FF becomes two dots, while the control C2 9B becomes one.
        at += std::max<std::size_t>(length, 1);
    }
    return out;
}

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
    // Five bytes are the type and the length; with fewer the size cannot be known yet.
    while (buffer.size() - at >= 5) {
        const std::uint32_t length = get_u32(std::string_view(buffer).substr(at + 1, 4));
        // Tested before waiting for the payload, so a huge length is not buffered for. Messages
        // already parsed are still returned.
        if (length > attach_max_payload) {
            r.garbage = true;
            break;
        }
        // `at` moves only past whole messages, so the header of an unfinished one is read again on
        // the next call.
        if (buffer.size() - at - 5 < length) break;
        r.messages.push_back({buffer[at], buffer.substr(at + 5, length)});
        at += 5 + length;
    }
    buffer.erase(0, at);
    return r;
}

// The order of the four lines is the format; the decoder finds fields by position alone.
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
    // The last field is whatever remains, so a line end in it does not fail the decoding; it is
    // shown as a dot.
    field[3] = payload;
    AttachHello h;
    if (!number(field[0], h.node) || !number(field[1], h.pid)) return std::nullopt;
    h.caller = attach_printable(field[2]);
    h.doing = attach_printable(field[3]);
    return h;
}

std::string attach_screen_encode(const Screen& s, unsigned bells) {
    std::string out(reinterpret_cast<const char*>(s.memory.data()), sizeof(ScreenMemory));
    out.push_back(static_cast<char>(s.cursor_x));
    out.push_back(static_cast<char>(s.cursor_y));
    out.push_back(static_cast<char>(s.cursor_shape & 0xFF));
    out.push_back(static_cast<char>(s.cursor_shape >> 8));
    // Capped to fit its byte, and again on decoding, since a peer may send any value.
    out.push_back(static_cast<char>(std::min(bells, 8u)));
    return out;
}

std::optional<AttachScreen> attach_screen_decode(std::string_view payload) {
    // Every index below relies on this exact size.
    if (payload.size() != attach_screen_size) return std::nullopt;
    AttachScreen a;
    for (std::size_t i = 0; i < a.memory.size(); ++i)
        a.memory[i] = Cell{static_cast<std::uint8_t>(payload[2 * i]), static_cast<std::uint8_t>(payload[2 * i + 1])};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[sizeof(ScreenMemory) + i]); };
    // The cursor counts from 1, so a received 0 becomes 1 and 200 becomes the last column.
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
    // Added, not assigned, so bells still pending from an earlier screen are kept.
    s.pending_bells += a.bells;
}

std::vector<std::uint8_t> attach_whole_keys(std::string_view payload) {
    std::vector<std::uint8_t> keys;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(payload[i]);
        if (c != 0) {
            // A 0 takes the next byte with it, even another 0: 41 00 20 00 yields 41 00 20, and
            // the last 0 is dropped.
            keys.push_back(c);
        } else if (i + 1 < payload.size()) {
            keys.push_back(0);
            keys.push_back(static_cast<std::uint8_t>(payload[++i]));
        }
    }
    return keys;
}

}  // namespace platform
