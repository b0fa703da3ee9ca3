// Pieces that several of the door's screens share: the rules, the logo in
// its two settings and the caller's name-and-node row.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/presence_record.hpp"
#include "app/screen_runs.hpp"
#include "runtime/door.hpp"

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

// Where a caller is, as the screens show it: the location, else for a local
// session the words given, else nothing: a remote caller whose BBS gave no
// location is not called local.
std::string shown_place(std::string_view location, bool local, std::string_view local_words);
// The same for another node's caller, from its presence file (speed "0": a
// local session), control bytes neutralised.
std::string shown_place(const PresenceRecord& r, std::string_view local_words);
// Yellow the name, white ", ", yellow the place, white `tail`; without a
// place, the name and the tail alone. `colour` in place of the yellow.
void write_name_and_place(std::string_view name, std::string_view place, std::string_view tail, RunEnd end,
                          std::int16_t colour = runtime::color::yellow);

}  // namespace app
