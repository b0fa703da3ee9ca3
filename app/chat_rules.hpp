// The pure rules of the callers' chat commands: action lines, the flood
// limit and the ignore list. No I/O: the chat menu and the message view
// apply them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// An action line travels as an ordinary line, "* ALIAS waves", so that a
// copy that knows none shows it as text. What follows "* ALIAS " in `text`
// from `sender`, or nothing when the line is no action of the sender's.
std::optional<std::string_view> action_of(std::string_view sender, std::string_view text);
std::string action_line(std::string_view alias, std::string_view action);

// The times of the caller's last public lines. admit(now) is false when
// `lines` lines were already sent within the last `seconds`: that line is
// not sent, and does not count.
struct FloodWindow {
    int lines = 0;  // 0: no limit
    int seconds = 0;
    std::deque<std::int64_t> sent_ms;
    bool admit(std::int64_t now_ms);
};

// Aliases this caller ignores for the session, each with the number of its
// lines and notices not shown.
struct IgnoreList {
    struct Entry {
        std::string alias;
        int hidden = 0;
    };
    std::vector<Entry> entries;
    bool ignores(std::string_view alias) const;
    void add(std::string_view alias);
    // The count of what was hidden, or nothing when `alias` was not ignored.
    std::optional<int> remove(std::string_view alias);
    // Whether a line from `sender` with `text` is hidden: the sender's own,
    // or a notice of the system's that begins with an ignored alias. The
    // hidden line is counted.
    bool hides(std::string_view sender, std::string_view text);
};

inline constexpr std::string_view system_sender = "Automated System";

}  // namespace app
