// The callers in the door on other nodes, as their presence files say, and
// the pure matching of what a caller types against their aliases: the
// alias checks, the private prompt by name and the ignore entry use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/presence.hpp"

namespace app {

struct LiveCaller {
    int node = 0;
    PresenceRecord record;
};

// Every other node whose door is alive, in ascending order.
std::vector<LiveCaller> live_callers();

// Letter case aside (ASCII), the same text.
bool same_alias(std::string_view a, std::string_view b);
// Empty, or only blanks.
bool blank_alias(std::string_view alias);

// The caller that `typed` names: the one whose alias it is (any case), or
// else the only one whose alias begins with it. `ambiguous` is set when
// several begin with it and none is it exactly.
struct AliasMatch {
    std::optional<LiveCaller> caller;
    bool ambiguous = false;
};
AliasMatch match_alias(const std::vector<LiveCaller>& callers, std::string_view typed);

// Why `alias` may not be taken, or nothing: blank, or (with `unique`) in
// use on another live node.
std::optional<std::string> alias_refusal(std::string_view alias, bool unique, const std::vector<LiveCaller>& callers);

}  // namespace app
