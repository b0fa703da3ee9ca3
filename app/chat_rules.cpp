/*
 * Builds and parses action lines, limits the rate of lines and hides ignored callers. action_of
 * undoes what action_line builds. FloodWindow gets the clock as an argument, and IgnoreList keeps
 * a count per alias that hides raises and remove hands back.
 */
#include "app/chat_rules.hpp"

#include <algorithm>

#include "app/live_callers.hpp"

namespace app {

std::optional<std::string_view> action_of(std::string_view sender, std::string_view text) {
    // The 4 covers "* ", the space after the alias and at least one character of action: for "ANN"
    // the shortest match is "* ANN x", 7 characters.
    if (sender.empty() || text.size() < sender.size() + 4 || text.substr(0, 2) != "* ") return std::nullopt;
    if (text.substr(2, sender.size()) != sender || text[2 + sender.size()] != ' ') return std::nullopt;
    return text.substr(sender.size() + 3);
}

std::string action_line(std::string_view alias, std::string_view action) {
    return "* " + std::string(alias) + " " + std::string(action);
}

bool FloodWindow::admit(std::int64_t now_ms) {
    if (lines <= 0) return true;
    const std::int64_t span = static_cast<std::int64_t>(seconds) * 1000;
    while (!sent_ms.empty() && now_ms - sent_ms.front() >= span) sent_ms.pop_front();
    // With 3 lines in 10 seconds sent at 0, 1000 and 2000 ms, 9999 is refused and 10000 admitted.
    if (sent_ms.size() >= static_cast<std::size_t>(lines)) return false;
    sent_ms.push_back(now_ms);
    return true;
}

bool IgnoreList::ignores(std::string_view alias) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return same_alias(e.alias, alias); });
}

void IgnoreList::add(std::string_view alias) {
    if (!ignores(alias)) entries.push_back({std::string(alias), 0});
}

std::optional<int> IgnoreList::remove(std::string_view alias) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return same_alias(e.alias, alias); });
    if (it == entries.end()) return std::nullopt;
    const int hidden = it->hidden;
    entries.erase(it);
    return hidden;
}

bool IgnoreList::hides(std::string_view sender, std::string_view text) {
    for (Entry& e : entries) {
        // The space test keeps an ignored "ANN" from hiding a notice about "ANNA"; the size test
        // keeps that index in range.
        const bool notice = same_alias(sender, system_sender) && text.size() > e.alias.size() &&
                            same_alias(text.substr(0, e.alias.size()), e.alias) && text[e.alias.size()] == ' ';
        if (same_alias(sender, e.alias) || notice) {
            ++e.hidden;
            return true;
        }
    }
    return false;
}

}  // namespace app
