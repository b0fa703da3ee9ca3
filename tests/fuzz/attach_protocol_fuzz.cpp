// A peer's bytes of any shape, in pieces of any size, are framed, decoded
// and printed without a fault: what is kept for the next bytes is never a
// whole message, nothing decoded is larger than the protocol allows, keys
// come whole and printed text holds no control character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attach_protocol.hpp"
#include "platform/screen.hpp"

namespace {
bool printable(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// Whether `buffer` starts with a whole message: type, 4-byte little-endian
// length, payload.
bool holds_whole_message(std::string_view buffer) {
    if (buffer.size() < 5) return false;
    std::size_t length = 0;
    for (int i = 4; i >= 1; --i) length = length << 8 | static_cast<unsigned char>(buffer[i]);
    return buffer.size() - 5 >= length;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string buffer;
    platform::Screen screen;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        buffer.append(bytes.substr(at, piece));
        const platform::AttachParse parsed = platform::attach_parse(buffer);
        for (const platform::AttachMessage& m : parsed.messages) {
            if (m.payload.size() > platform::attach_max_payload) __builtin_trap();
            if (const auto h = platform::attach_hello_decode(m.payload))
                if (!printable(h->caller) || !printable(h->doing)) __builtin_trap();
            if (const auto s = platform::attach_screen_decode(m.payload)) platform::attach_screen_apply(*s, screen);
            const std::vector<std::uint8_t> keys = platform::attach_whole_keys(m.payload);
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (keys[i] == 0 && ++i == keys.size()) __builtin_trap();  // an extended key without its code
            if (!printable(platform::attach_printable(m.payload))) __builtin_trap();
        }
        if (parsed.garbage) return 0;  // the peer is dropped here
        if (holds_whole_message(buffer)) __builtin_trap();
    }
    return 0;
}
