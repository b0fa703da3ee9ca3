// The notice for a sysop's terminal smaller than the 80 x 25 screen: what it
// cuts off (the status line's second row on the usual 80 x 24), shown once
// over the terminal's bottom rows for a while. Pure.
#pragma once

#include <string>
#include <string_view>

#include "platform/render.hpp"
#include "platform/screen.hpp"

namespace platform {

// How long the notice stays on the terminal.
inline constexpr int size_notice_ms = 10'000;
// The notice's time from GABBLERY_SIZE_NOTICE_MS, which tests set so as not
// to wait ten seconds: a whole number of milliseconds up to size_notice_ms;
// size_notice_ms when unset or anything else.
int size_notice_time(const char* setting);
inline constexpr std::uint8_t size_notice_attr = 0x4F;  // white on red

// CP437 text naming the rows and columns that `size` cuts off; empty when
// the whole screen fits.
std::string size_notice(TermSize size);

// `screen` with `notice` written over the bottom rows that `size` shows,
// wrapped at its width, each row filled out in the notice's colour.
Screen with_size_notice(const Screen& screen, TermSize size, std::string_view notice);

}  // namespace platform
