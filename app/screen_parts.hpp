// Pieces that several of the door's screens share: the rules, the logo in
// its two settings, the caller's name-and-node row and the menu choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A rule of `width` "─" (CP437 C4h).
std::string rule(std::size_t width = 70);

// The three logo rows as whole lines, each after 21 blanks, in white,
// light grey and dark grey (welcome, farewell, main menu).
void write_logo_block();
// Logo row `row` (0 to 2) after one blank in its colour, then `caption` in
// yellow and a line end (chat banner, kicked-off screen).
void write_logo_row_with_caption(int row, std::string_view caption);

// White " Username : ", light grey the alias, dark grey " ......", white
// " Node #", light grey the node number and a line end.
void write_username_row();

// `bracket` " [", light grey `key`, white "] ", white `label`; no line end.
void write_menu_choice(std::int16_t bracket, std::string_view key, std::string_view label);
