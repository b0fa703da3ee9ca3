// The caller's character set on the line, as pure byte logic. Inside, text
// is CP437. For a UTF-8 terminal each byte from 80h goes out as the UTF-8
// form of its glyph; bytes below 80h (text, controls, and so every escape
// sequence the door builds) go unchanged, so widths stay one byte, one
// character. A UTF-8 character from the caller comes back as one key: its
// CP437 byte from 80h, or none when CP437 has no such glyph (the pictures
// that CP437 shows for its control bytes are no keys either: typing a note
// sign must not be Enter). Bytes that begin no UTF-8 character stay the
// bytes they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace runtime {

// The UTF-8 form of CP437 byte `b` from 80h (two or three bytes), from a
// table built once from the glyphs.
std::string_view caller_utf8_of(std::uint8_t b);
// Appends `cp437` as a UTF-8 terminal takes it.
void append_caller_utf8(std::string& out, std::string_view cp437);
// The same written at `to`, which has room for three bytes a byte of
// `cp437`; how many it wrote.
std::size_t write_caller_utf8(char* to, std::string_view cp437);

struct CallerUtf8 {
    enum class Status {
        single,      // not a UTF-8 character: one byte, as it is
        character,   // a whole character with a CP437 form: `key`
        unmapped,    // a whole character without one (or a malformed one): no key
        unfinished,  // the first bytes of a character, the rest not here yet
    };
    Status status = Status::single;
    std::size_t used = 1;
    std::uint8_t key = 0;
};

// What the caller's bytes at the front of `bytes` (not empty) hold.
CallerUtf8 scan_caller_utf8(std::span<const std::uint8_t> bytes);

}  // namespace runtime
