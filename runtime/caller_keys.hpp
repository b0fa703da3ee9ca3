// Escape sequences from the caller's terminal. A terminal of the xterm kind
// sends its function, arrow and editing keys as
//   CSI: ESC "[" parameter bytes (30h-3Fh)* intermediate bytes (20h-2Fh)*
//        final byte (40h-7Eh); the Linux console's ESC "[[" A to E too;
//   SS3: ESC "O" parameter bytes (30h-3Fh)* final byte (40h-7Eh);
//   Alt:  ESC followed at once by the key's byte, a printable ASCII byte
//         (20h-7Eh) or a high byte (80h-FFh).
// The door has no use for any of them. Pure: the bytes that have arrived in,
// what they begin with out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime {

// A sequence longer than this is cut: its first bytes count as the whole.
inline constexpr std::size_t caller_sequence_max = 32;

// How long the rest of a sequence (or the key after ESC) may take to come
// from a caller: the local keyboard's tens of milliseconds are too short for
// a network. A terminal writes a key's sequence in pieces a few milliseconds
// apart; its TCP holds a later piece until the first is acknowledged, and a
// BBS host acknowledges late (Linux up to 200 ms), plus the round trip.
inline constexpr int caller_quiet_ms = 500;

struct CallerSequence {
    enum class Status {
        none,        // no sequence: the first byte is a key (ESC before a control byte stays ESC)
        whole,       // `used` bytes make one sequence
        unfinished,  // `used` bytes so far: a lone ESC, or a sequence whose end has not come
    };
    Status status = Status::none;
    std::size_t used = 0;
    bool operator==(const CallerSequence&) const = default;
};

// A byte that does not belong in a sequence ends it before that byte, so a
// broken sequence never takes a key with it.
CallerSequence scan_caller_sequence(std::span<const std::uint8_t> bytes);

// A typed byte as the other nodes show it: a control byte (00h-1Fh, 7Fh)
// as ".", so that the typist's own echo neither moves nor clears anything.
std::uint8_t caller_key_shown(std::uint8_t c);

}  // namespace runtime
