// PC scan codes that more than one room names: the sysop's keys, which the
// door acts on, an attach viewer offers and the attach server watches for.
#pragma once

#include <cstdint>

namespace platform::pc_scan {

inline constexpr std::uint8_t alt_d = 0x20, f4 = 0x3E, f6 = 0x40, f7 = 0x41, f9 = 0x43, f10 = 0x44, home = 0x47;

}  // namespace platform::pc_scan
