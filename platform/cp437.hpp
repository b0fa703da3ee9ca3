// Code page 437 and Unicode: the glyph of every CP437 byte (the control range
// shows the PC's pictures, as the video memory does) and the way back for
// keys typed on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Unicode code point that the PC shows for CP437 byte b. Byte 0 shows
// as a blank.
char32_t cp437_to_unicode(std::uint8_t b);

// The CP437 byte whose glyph is code point u, if there is one. Code points
// below 80h map to themselves.
std::optional<std::uint8_t> unicode_to_cp437(char32_t u);

// Appends the UTF-8 encoding of u to out.
void append_utf8(std::string& out, char32_t u);

}  // namespace platform
