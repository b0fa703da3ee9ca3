// The caller's character set on the caller's line: settled once before the
// first screen (caller_charset_settle.hpp), then applied where the door's
// bytes go to the line and where the caller's bytes become keys. Only the caller's line changes:
// the sysop's console shows CP437 as it always does.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/caller_keys.hpp"

namespace runtime {

// Hands bytes to the caller's line in the caller's character set.
void send_caller_text(std::string_view cp437);
// Appends `cp437` to `out` as send_caller_text would send it: each byte at
// most three.
void append_caller_text(std::string& out, std::string_view cp437);

// Whether the caller's byte `front` may begin a character of several bytes.
bool caller_text_multibyte(std::uint8_t front);
// The caller's escape sequence at the front of `bytes`: Alt with a key
// whose UTF-8 form takes several bytes takes them all.
CallerSequence scan_caller_escape(std::span<const std::uint8_t> bytes);
// For the key wait, in the shape of an escape sequence: a character without
// a key is a whole sequence to drop, an unfinished one waits out the quiet
// time as a sequence does, and anything else is a key.
CallerSequence scan_caller_text(std::span<const std::uint8_t> bytes);
// The caller's next key, taken off the line: a whole UTF-8 character gives
// its CP437 byte.
std::uint8_t take_caller_key();

}  // namespace runtime
