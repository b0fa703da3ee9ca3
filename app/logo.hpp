// The door's name drawn in three rows of box-drawing characters.
#pragma once

#include <array>
#include <string_view>

namespace app {

inline constexpr int logo_indent = 21;
extern const std::array<std::string_view, 3> logo_rows;  // 27 CP437 bytes each

}  // namespace app
