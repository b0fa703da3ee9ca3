#include "runtime/caller_keys.hpp"

namespace runtime {

namespace {
constexpr std::uint8_t esc = 0x1B;

bool parameter(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool intermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool final_byte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// The byte after ESC that makes Alt and a key: a printable ASCII byte or a
// high byte (a CP437 glyph). A control byte, ESC included, is a key of its own.
bool alt_key(std::uint8_t c) { return (c >= 0x20 && c <= 0x7E) || c >= 0x80; }
}  // namespace

CallerSequence scan_caller_sequence(std::span<const std::uint8_t> bytes) {
    using Status = CallerSequence::Status;
    if (bytes.empty() || bytes[0] != esc) return {};
    if (bytes.size() == 1) return {Status::unfinished, 1};
    const std::uint8_t kind = bytes[1];
    if (kind != '[' && kind != 'O') return alt_key(kind) ? CallerSequence{Status::whole, 2} : CallerSequence{};
    std::size_t at = 2;
    // ESC [ [ A: the Linux console's F1.
    if (kind == '[' && at < bytes.size() && bytes[at] == '[') ++at;
    bool in_intermediates = false;
    for (; at < bytes.size(); ++at) {
        if (at == caller_sequence_max) return {Status::whole, at};
        const std::uint8_t c = bytes[at];
        if (parameter(c) && !in_intermediates) continue;
        if (intermediate(c) && kind == '[') {
            in_intermediates = true;
            continue;
        }
        if (final_byte(c)) return {Status::whole, at + 1};
        return {Status::whole, at};
    }
    return {Status::unfinished, at};
}

std::uint8_t caller_key_shown(std::uint8_t c) { return c < 0x20 || c == 0x7F ? '.' : c; }

}  // namespace runtime
