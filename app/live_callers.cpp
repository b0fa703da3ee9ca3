/*
 * Lists who is in the door on other nodes from their presence files, and settles which of them a
 * typed name means or whether an alias is free. live_callers looks at the node directory; the
 * matching functions work only on the list handed to them, so their answer is as old as that list.
 * Every comparison of aliases goes through same_alias.
 */
#include "app/live_callers.hpp"

#include <algorithm>

#include "app/node_directory.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool begins_with(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && same_alias(text.substr(0, start.size()), start);
}
}  // namespace

std::vector<LiveCaller> live_callers() {
    const NodeDirectoryLook look;
    std::vector<LiveCaller> out;
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        if (file.node == caller_info.node_number) continue;
        // A file that gives no record leaves its node out of the list.
        if (std::optional<PresenceRecord> r = presence_read(file.name)) out.push_back({file.node, *r});
    }
    return out;
}

bool same_alias(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

bool blank_alias(std::string_view alias) {
    return std::all_of(alias.begin(), alias.end(), [](char c) { return c == ' ' || c == '\t'; });
}

AliasMatch match_alias(const std::vector<LiveCaller>& callers, std::string_view typed) {
    AliasMatch m;
    // Empty text begins every alias, so without this it would pick a lone caller or report
    // ambiguity.
    if (blank_alias(typed)) return m;
    // Exact names are tried over the whole list first: with Ann and Anna present, "ann" gives Ann
    // and is not ambiguous.
    for (const LiveCaller& c : callers)
        if (same_alias(c.record.alias, typed)) return {c, false};
    for (const LiveCaller& c : callers) {
        if (!begins_with(c.record.alias, typed)) continue;
        if (m.caller) return {std::nullopt, true};
        m.caller = c;
    }
    return m;
}

std::optional<std::string> alias_refusal(std::string_view alias, bool unique, const std::vector<LiveCaller>& callers) {
    if (blank_alias(alias)) return "An alias cannot be blank, please choose another.";
    if (!unique) return std::nullopt;
    for (const LiveCaller& c : callers)
        if (same_alias(c.record.alias, alias))
            return "That alias is in use on node " + std::to_string(c.node) + ", please choose another.";
    return std::nullopt;
}

}  // namespace app
