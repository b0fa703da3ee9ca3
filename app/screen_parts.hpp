// Pieces that several of the door's screens share: the rules, the logo in
// its two settings and the caller's name-and-node row.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace app {

inline constexpr std::array<char, 80> rule_bytes = [] {
    std::array<char, 80> a{};
    a.fill('\xC4');
    return a;
}();
// A rule of `width` "─" (CP437 C4h), at most 80.
constexpr std::string_view rule(std::size_t width = 70) {
    return {rule_bytes.data(), std::min(width, rule_bytes.size())};
}

// The three logo rows as whole lines, each after 21 blanks, in white,
// light grey and dark grey (welcome, farewell, main menu).
void write_logo_block();
// White rule; each logo row after one blank in its colour, then its caption
// in yellow and a line end; white rule; white " " line (chat banner,
// kicked-off screen).
void write_captioned_logo(const std::array<std::string_view, 3>& captions);

// White " Username : ", light grey the alias, dark grey " ......", white
// " Node #", light grey the node number and a line end.
void write_username_row();

}  // namespace app
