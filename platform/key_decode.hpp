// Terminal input to PC key codes. Ordinary keys become their CP437 byte;
// extended keys become 0 followed by the PC scan code (F6 40h, F10 44h,
// Home 47h, Alt-D 20h, ...). Pure: the caller owns the ESC quiet time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

struct KeyDecode {
    enum class Status { key, partial };
    Status status = Status::partial;
    std::size_t used = 0;  // input bytes consumed
    std::uint8_t codes[2] = {0, 0};
    std::uint8_t count = 0;  // codes produced; 0 when a sequence is swallowed
};

// Decodes the first key in `bytes` (which must not be empty). With `quiet`
// false an incomplete sequence gives `partial` (wait for more bytes); with
// `quiet` true the input is known to be complete and an incomplete sequence
// resolves: a leading ESC becomes the ESC key on its own (ESC O alone is
// Alt-O), a cut UTF-8 sequence is dropped. Sequences that name no key
// (reports, paste markers) come back as a key with count 0.
KeyDecode decode_key(std::span<const std::uint8_t> bytes, bool quiet);

}  // namespace platform
