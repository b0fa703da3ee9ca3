// How aliases compare (pure): the rules that the live callers' list and
// the chat commands' rules share.
#pragma once

#include <string_view>

namespace app {

// Letter case aside (ASCII), the same text.
bool same_alias(std::string_view a, std::string_view b);
// Empty, or only blanks.
bool blank_alias(std::string_view alias);

}  // namespace app
