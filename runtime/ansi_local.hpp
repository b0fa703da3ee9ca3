// The local ANSI interpreter: renders the byte stream that the caller gets
// on the local console. Fed one byte at a time; a sequence may arrive split
// over several writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.hpp"
#include "runtime/ansi_local_state.hpp"

namespace runtime {

void ansi_local_put(platform::Screen& screen, AnsiLocalState& state, std::uint8_t c);
// The interpreter of the local console.
void ansi_local_put(std::uint8_t c);
// As ansi_local_put for each byte in turn, taking runs of glyphs and whole
// sequences at once.
void ansi_local_write(platform::Screen& screen, AnsiLocalState& state, std::string_view bytes);
void ansi_local_write(std::string_view bytes);
// How many bytes at the front of `bytes` are glyphs shown as they are
// outside a sequence: all but the control bytes and DEL.
std::size_t ansi_glyph_run(std::string_view bytes);
// One step of ansi_local_write on the front of `bytes` (not empty): a run of
// glyphs, a whole sequence, or one byte. How many bytes it took.
std::size_t ansi_local_take(platform::Screen& screen, AnsiLocalState& state, std::string_view bytes);
AnsiLocalState& ansi_local_state();

}  // namespace runtime
