// The end of the caller's line at exit. A BBS that relays the door's line
// (a pseudo-terminal or a socket between it and the caller) may stop
// reading the moment the door exits: what the kernel still holds is lost,
// and a sequence cut in half garbles the BBS's next screen. So the door
// waits, bounded, until what it wrote has been read, and never leaves the
// bytes it wrote ending inside an escape sequence.
//
// Escape sequences as the door writes them: ESC "[" then parameter and
// intermediate bytes (20h-3Fh) up to one final byte (40h-7Eh); or ESC and
// one other byte. Anything else is text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

enum class EscapeState : std::uint8_t { text, escape, csi };

// Where the stream stands after `bytes`, from `s`.
EscapeState escape_state_after(EscapeState s, std::string_view bytes);
// How many bytes at the start of `next` finish the sequence that the stream
// stands inside (0 in text; all of `next` when it does not finish there).
std::size_t escape_rest(EscapeState s, std::string_view next);

// How long a pseudo-terminal's reader is given after the last write: the
// kernel keeps no count of what the other side has not read yet that its
// slave side could ask for.
inline constexpr int pty_settle_ms = 500;

// Waits until what was written to `fd` has been read at its other end (a
// tty's or a socket's output queue, a pipe's contents), sleeping in short
// steps, or until the monotonic clock reaches `until_ms`. For a
// pseudo-terminal: until pty_settle_ms after `last_write_ms`. Returns at
// once for a descriptor that cannot tell.
void wait_until_read(int fd, std::int64_t last_write_ms, std::int64_t until_ms);

}  // namespace platform
