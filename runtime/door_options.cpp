/*
 * Turns option text, from configuration lines or environment variables, into a DoorOptions value
 * and a list of problems. One table, option_rows, drives the work: parse_option_line finds a row
 * by name and calls its setter, apply_environment_options walks the rows that name a variable, and
 * option_list_text prints the rows as help. Setters work on a copy that replaces the options only
 * when they return true, so a refused value leaves earlier settings as they were. The environment
 * must be applied after the lines are parsed, since the later setting wins.
 */
#include "runtime/door_options.hpp"

#include <algorithm>

namespace runtime {

namespace {

// Declared ahead because setters in option_rows call it before its definition.
bool same_name(std::string_view a, std::string_view lower);

// The field is written only for a recognised word; the result tells the caller whether to keep the
// change.
bool set_yes_no(bool& field, std::string_view v) {
    const auto b = yes_no_named(v);
    if (b) field = *b;
    return b.has_value();
}

// Digits only, from `low` to `high`.
std::optional<int> number_in(std::string_view v, int low, int high) {
    // Five digits at most keep n at 99999 or less, so the sum below cannot overflow an int. Length
    // counts, not value: 000007 is refused even where 7 is in range.
    if (v.empty() || v.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

// One option: how it is named, explained and stored. The setters capture nothing, so they convert
// to plain function pointers and the table can be constexpr. The name must be lower case, because
// same_name folds only the text it is compared with.
struct OptionRow {
    std::string_view name;  // lower case
    std::string_view values;
    std::string_view default_value;
    std::string_view meaning;
    std::string_view environment;  // the variable that overrides it, if any
    // False when `value` is not one the option takes.
    bool (*set)(DoorOptions& o, std::string_view value);
};

// clang-format off
constexpr OptionRow option_rows[] = {
    {"charset", "cp437, utf8 or auto", "cp437", "the caller's character set", "GABBLERY_CHARSET",
     [](DoorOptions& o, std::string_view v) {
         const auto c = charset_named(v);
         if (c) o.charset = *c;
         return c.has_value();
     }},
    {"unique_aliases", "yes or no", "no", "refuse an alias that a live node already uses", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.unique_aliases, v); }},
    {"emotes", "yes or no", "no", "action lines (\"* ALIAS waves\") from the chat menu", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.emotes, v); }},
    {"private_by_name", "yes or no", "no", "private messages by alias, and a reply entry", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.private_by_name, v); }},
    {"ignore", "yes or no", "no", "callers may ignore another caller for the session", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.ignore, v); }},
    {"rooms", "NAME, NAME, ... (up to 25 characters each)", "none", "chat rooms; callers start in the first", "",
     [](DoorOptions& o, std::string_view v) {
         auto r = rooms_named(v);
         if (r) o.rooms = std::move(*r);
         return r.has_value();
     }},
    {"flood", "L/S, from 1 to 999 each, or off", "off", "at most L chat lines in S seconds", "",
     [](DoorOptions& o, std::string_view v) {
         // Tested before flood_named, which would refuse a value without a slash. Both fields go
         // to 0, the state that means no limit.
         if (same_name(v, "off")) {
             o.flood_lines = o.flood_seconds = 0;
             return true;
         }
         const auto f = flood_named(v);
         if (f) o.flood_lines = f->lines, o.flood_seconds = f->seconds;
         return f.has_value();
     }},
    {"history", "a number 0 to 100", "0", "earlier public lines shown on entering chat mode (0: none)", "",
     [](DoorOptions& o, std::string_view v) {
         const auto n = number_in(v, 0, history_lines_most);
         if (n) o.history_lines = *n;
         return n.has_value();
     }},
    {"notices", "conference or all", "conference", "all: every node in chat mode hears who enters and leaves", "",
     [](DoorOptions& o, std::string_view v) {
         if (same_name(v, "conference")) o.notices = NoticeReach::conference;
         else if (same_name(v, "all")) o.notices = NoticeReach::all;
         else return false;
         return true;
     }},
    {"idle_minutes", "a number 0 to 1440", "3", "the inactivity limit (0: the BBS's); chat readers are warned", "",
     [](DoorOptions& o, std::string_view v) {
         const auto n = number_in(v, 0, 1440);
         if (n) o.idle_minutes = *n;
         return n.has_value();
     }},
    {"live_input", "yes or no", "no", "chat lines from other nodes appear while the caller types", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.live_input, v); }},
    {"mentions", "yes or no", "no", "a chat line naming the caller's alias rings the bell and is highlighted", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.mentions, v); }},
    {"sender_colours", "yes or no", "no", "each sender's name row in its own colour, the same on every node", "",
     [](DoorOptions& o, std::string_view v) { return set_yes_no(o.sender_colours, v); }},
    {"chat_log", "a file's path", "none", "a transcript of the chat for the sysop (the text of private\n"
     "                messages is never in it)", "",
     [](DoorOptions& o, std::string_view v) {
         // An empty path is stored before it is refused, which does no harm: the caller drops this
         // copy when the setter returns false, and an earlier path stays.
         o.chat_log = v;
         return !v.empty();
     }},
};
// clang-format on

constexpr struct {
    std::string_view name;
    CallerCharset charset;
} charset_names[] = {
    {"cp437", CallerCharset::cp437},
    {"utf8", CallerCharset::utf8},
    {"utf-8", CallerCharset::utf8},
    {"auto", CallerCharset::automatic},
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same characters, valid only as long as they are; text of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds A to Z in the first argument only, so the second must already be lower case. The sizes are
// compared first because std::equal reads as many characters from the second as the first has.
bool same_name(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
           });
}

char folded(char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x; }

// Folds both sides, for two names that are each as the sysop typed them: Lobby equals LOBBY. Bytes
// outside A to Z must match exactly.
bool same_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

const OptionRow* row_named(std::string_view name) {
    for (const OptionRow& r : option_rows)
        if (same_name(name, r.name)) return &r;
    return nullptr;
}

// The line as a report shows it: control bytes as dots, cut to fit a row.
std::string shown_text(std::string_view line) {
    constexpr std::size_t widest = 40;
    std::string out;
    for (char c : line.substr(0, widest)) {
        // Through unsigned char, CP437 bytes from 0x80 up are not negative and so are not taken
        // for control bytes.
        const auto b = static_cast<unsigned char>(c);
        out += b < 0x20 || b == 0x7F ? '.' : c;
    }
    if (line.size() > widest) out += "...";
    return out;
}

}  // namespace

std::optional<bool> yes_no_named(std::string_view value) {
    for (std::string_view y : {"yes", "on", "true"})
        if (same_name(value, y)) return true;
    for (std::string_view n : {"no", "off", "false"})
        if (same_name(value, n)) return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> rooms_named(std::string_view value) {
    constexpr std::size_t widest = 25;
    std::vector<std::string> rooms;
    // Each pass takes the text up to the next comma. For "Main, Games" the comma is at 4, Main is
    // stored, and " Games" is left; with no further comma the rest is the last name. An empty
    // value or a trailing comma leaves an empty name, and one bad name refuses the whole list.
    for (;;) {
        const std::size_t comma = value.find(',');
        const std::string_view name = trimmed(value.substr(0, comma));
        if (name.empty() || name.size() > widest) return std::nullopt;
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        for (const std::string& r : rooms)
            if (same_folded(r, name)) return std::nullopt;
        rooms.emplace_back(name);
        if (comma == std::string_view::npos) return rooms;
        value.remove_prefix(comma + 1);
    }
}

std::optional<FloodLimit> flood_named(std::string_view value) {
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // Gives 0 for anything that is not one to three digits. As 0 is also below the least allowed
    // value, the one test after it catches both cases: 10/60 gives 10 lines in 60 seconds, while
    // 0/60, 10/ and 10/1000 are refused.
    auto number = [](std::string_view t) -> int {
        t = trimmed(t);
        if (t.empty() || t.size() > 3) return 0;
        int n = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    const int lines = number(value.substr(0, slash));
    const int seconds = number(value.substr(slash + 1));
    if (lines < 1 || seconds < 1) return std::nullopt;
    return FloodLimit{lines, seconds};
}

std::optional<CallerCharset> charset_named(std::string_view value) {
    for (const auto& n : charset_names)
        if (same_name(value, n.name)) return n.charset;
    return std::nullopt;
}

// The first row with the value wins, so utf8 must stay ahead of utf-8 in charset_names for it to
// be the name given back.
std::string_view charset_name(CallerCharset c) {
    for (const auto& n : charset_names)
        if (n.charset == c) return n.name;
    return "?";
}

void parse_option_line(OptionsRead& read, std::string_view line, int line_number) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') return;
    // Only the first equals sign splits the line, so a value such as a chat_log path may contain
    // others.
    const std::size_t equals = text.find('=');
    const OptionRow* row = equals == std::string_view::npos ? nullptr : row_named(trimmed(text.substr(0, equals)));
    if (!row) {
        read.problems.push_back({line_number, std::string(line), "unknown option"});
        return;
    }
    DoorOptions next = read.options;
    if (row->set(next, trimmed(text.substr(equals + 1)))) {
        read.options = next;
        // Set for an accepted line only; a setting from the environment leaves it alone.
        read.options.lines_given = true;
    } else {
        read.problems.push_back({line_number, std::string(line), "not " + std::string(row->values)});
    }
}

// The number goes up for skipped blank and comment lines too, so a reported number matches the
// line's place in the file.
OptionsRead parse_door_options(std::span<const std::string> lines, int first_line) {
    OptionsRead read;
    for (const std::string& line : lines) parse_option_line(read, line, first_line++);
    return read;
}

void apply_environment_options(OptionsRead& read, const EnvironmentLookup& lookup) {
    for (const OptionRow& r : option_rows) {
        if (r.environment.empty()) continue;
        const std::string name(r.environment);
        const std::optional<std::string> value = lookup(name);
        // Only an unset variable is passed over. One that is set but empty still reaches the
        // setter, which for charset refuses it and leaves a problem.
        if (!value) continue;
        DoorOptions next = read.options;
        if (r.set(next, trimmed(*value)))
            read.options = next;
        else
            read.problems.push_back({0, name + "=" + *value, "not " + std::string(r.values)});
    }
}

// Unset and 0 are different answers: unset gives nullopt, 0 gives 0 even when idle_test_seconds is
// set, and 3 gives 180 unless idle_test_seconds replaces it.
std::optional<int> idle_limit_seconds(const DoorOptions& o) {
    if (!o.idle_minutes) return std::nullopt;
    if (*o.idle_minutes == 0) return 0;
    return o.idle_test_seconds ? *o.idle_test_seconds : *o.idle_minutes * 60;
}

// A limit of 180 gives 30, one of 40 gives 20, and 0 gives 0.
int idle_warning_lead_seconds(int limit_s) { return std::min(30, limit_s / 2); }

std::string option_problem_message(const OptionProblem& p) {
    if (p.line_number == 0) return "\xFE Setting '" + shown_text(p.text) + "': " + p.what + ", ignored";
    // Trimmed first, so that indentation does not use up the 40 characters that shown_text keeps.
    return "\xFE Configuration line " + std::to_string(p.line_number) + " '" + shown_text(trimmed(p.text)) +
           "': " + p.what + ", ignored";
}

// Built from the rows in table order, so a new row appears in the help without a change here.
std::string option_list_text() {
    std::string out;
    for (const OptionRow& r : option_rows) {
        out += "  " + std::string(r.name) + " = " + std::string(r.values) + " (default " +
               std::string(r.default_value) + ")\n                " + std::string(r.meaning);
        if (!r.environment.empty()) out += "; " + std::string(r.environment) + " overrides it";
        out += "\n";
    }
    return out;
}

}  // namespace runtime
