// The byte classes of a terminal's control sequences (CSI and SS3), and
// how far the door reads one before it cuts it: one rule for the sysop's
// terminal (key_decode) and the caller's (caller_keys).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr bool parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
inline constexpr bool intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
inline constexpr bool final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// A sequence that runs on past this many bytes is cut there.
inline constexpr std::size_t escape_sequence_limit = 32;

}  // namespace platform
