#include "runtime/caller_charset.hpp"

#include <array>
#include <cstring>
#include <string>

#include "platform/cp437.hpp"

namespace runtime {

namespace {
struct Glyph {
    char bytes[3];
    std::uint8_t size;
};

const std::array<Glyph, 128>& glyphs_from_80h() {
    static const std::array<Glyph, 128> table = [] {
        std::array<Glyph, 128> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            std::string utf8;
            platform::append_utf8(utf8, platform::cp437_to_unicode(static_cast<std::uint8_t>(0x80 + i)));
            utf8.copy(t[i].bytes, sizeof t[i].bytes);
            t[i].size = static_cast<std::uint8_t>(utf8.size());
        }
        return t;
    }();
    return table;
}

// Whether none of the eight bytes at `p` is from 80h.
bool ascii_word(const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080) == 0;
}
}  // namespace

std::string_view caller_utf8_of(std::uint8_t b) {
    const Glyph& g = glyphs_from_80h()[static_cast<std::size_t>(b & 0x7F)];
    return {g.bytes, g.size};
}

std::size_t write_caller_utf8(char* const to, std::string_view cp437) {
    const std::array<Glyph, 128>& table = glyphs_from_80h();
    char* at = to;
    const char* from = cp437.data();
    const char* const end = from + cp437.size();
    while (from != end) {
        // Plain bytes as they are: eight at a time, then up to the next
        // byte from 80h; then the glyphs from 80h that follow.
        for (; end - from >= 8 && ascii_word(from); from += 8, at += 8) std::memcpy(at, from, 8);
        for (; from != end && static_cast<std::uint8_t>(*from) < 0x80; ++from) *at++ = *from;
        for (; from != end && static_cast<std::uint8_t>(*from) >= 0x80; ++from) {
            const Glyph& g = table[static_cast<std::uint8_t>(*from) & 0x7F];
            std::memcpy(at, g.bytes, sizeof g.bytes);  // all three: the size says how many count
            at += g.size;
        }
    }
    return static_cast<std::size_t>(at - to);
}

void append_caller_utf8(std::string& out, std::string_view cp437) {
    // Written in place into room for the longest outcome, then cut to it.
    const std::size_t start = out.size();
    out.resize(start + 3 * cp437.size());
    out.resize(start + write_caller_utf8(out.data() + start, cp437));
}

namespace {
// The length of a character that lead byte `b` starts; 0 when it starts
// none (a continuation byte, or one that no valid UTF-8 holds).
std::size_t utf8_length(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The smallest code point each length may hold: shorter forms are overlong.
constexpr char32_t least_for_length[] = {0, 0, 0x80, 0x800, 0x10000};
}  // namespace

CallerUtf8 scan_caller_utf8(std::span<const std::uint8_t> bytes) {
    const std::size_t n = utf8_length(bytes[0]);
    if (n == 0) return {CallerUtf8::Status::single, 1, bytes[0]};
    char32_t u = bytes[0] & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if (i == bytes.size()) return {CallerUtf8::Status::unfinished, i, 0};
        // A lead byte without its continuation stays a byte of its own.
        if (!continuation(bytes[i])) return {CallerUtf8::Status::single, 1, bytes[0]};
        u = (u << 6) | (bytes[i] & 0x3F);
    }
    const bool valid = u >= least_for_length[n] && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
    const auto b = valid ? platform::unicode_to_cp437(u) : std::nullopt;
    if (!b || *b < 0x80) return {CallerUtf8::Status::unmapped, n, 0};
    return {CallerUtf8::Status::character, n, *b};
}

}  // namespace runtime
