// Option lines after line 9 of door.cfg: `name = value`, names in any case,
// blanks around `=` optional; blank lines and lines starting with `#` are
// skipped. Copies that read nine lines never see them. Every option is off
// by default, so a door.cfg without option lines changes nothing.
//
// The parser is pure: the lines' text in, the options and the problems
// (an unknown name, a bad value, a line that is no `name = value`) out. An
// option with a problem keeps its default; a later line for the same
// option replaces an earlier one. The options are a table: a new one is
// one row in door_options.cpp and one field here.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct TextFile;

// The character set of the caller's terminal: CP437 as the door's bytes
// are, UTF-8, or found out at start.
enum class CallerCharset { cp437, utf8, automatic };

// Who is told of a caller entering and leaving chat mode: the members of
// the conference (the entering only), or every node in chat mode.
enum class NoticeReach { conference, all };

struct DoorOptions {
    CallerCharset charset = CallerCharset::cp437;
    bool unique_aliases = false;     // an alias a live node uses is refused
    bool emotes = false;             // action lines, "* ALIAS waves"
    bool private_by_name = false;    // the private prompt takes an alias; reply entry
    bool ignore = false;             // the chat menu's ignore entry
    std::vector<std::string> rooms;  // empty: one conference, as ever
    int flood_lines = 0;             // 0: no limit
    int flood_seconds = 0;
    int history_lines = 0;  // earlier public lines shown on entering chat mode; 0: none
    NoticeReach notices = NoticeReach::conference;
    // The inactivity limit in minutes (0: the BBS's); unset, the door's own
    // three minutes without a warning before them.
    std::optional<int> idle_minutes;
    // For tests only (GABBLERY_TEST_IDLE_SECONDS): a nonzero idle_minutes
    // counts in these seconds, so that a test need not wait minutes.
    std::optional<int> idle_test_seconds;
    std::string chat_log;  // the transcript's path; empty: none is kept
    // An option line was taken: screens may then show what is new (the
    // status line's help lists F4), which a door.cfg without them never sees.
    bool lines_given = false;
    bool live_input = false;      // other nodes' lines appear while the caller types
    bool mentions = false;        // a line naming the caller rings and stands out
    bool sender_colours = false;  // each sender's name row in a colour of its own
};

// "yes"/"no" in any case (also "on"/"off", "true"/"false").
std::optional<bool> yes_no_named(std::string_view value);
// "NAME, NAME, ..." as rooms: names trimmed, none empty, none twice (any
// case), each at most 25 characters, at least one.
std::optional<std::vector<std::string>> rooms_named(std::string_view value);
// "L/S": at most L lines in S seconds, both from 1 to 999.
struct FloodLimit {
    int lines = 0;
    int seconds = 0;
};
std::optional<FloodLimit> flood_named(std::string_view value);

// The inactivity limit in seconds that the options give: nullopt for the
// door's own three minutes counted at the status line's minute marks, with
// no warning; 0 for none (the BBS's limit alone).
std::optional<int> idle_limit_seconds(const DoorOptions& o);
// How long before an inactivity limit of `limit_s` seconds a caller who only
// reads in chat mode is warned: 30 seconds, or half of a shorter limit.
int idle_warning_lead_seconds(int limit_s);

// The largest history_lines, and so how many lines the history keeps.
inline constexpr int history_lines_most = 100;

struct OptionProblem {
    int line_number = 0;  // in door.cfg; 0 for an environment setting
    std::string text;     // the line as it stands, or the setting's NAME=value
    std::string what;     // "unknown option", or what the value may be
};

struct OptionsRead {
    DoorOptions options;
    std::vector<OptionProblem> problems;
};

// The configuration file's lines from line `first_line` on.
OptionsRead parse_door_options(std::span<const std::string> lines, int first_line);
// One line, number `line_number`, taken into `read`.
void parse_option_line(OptionsRead& read, std::string_view line, int line_number);

// An option that a BBS can also give per launch, in the environment
// (GABBLERY_CHARSET for charset), takes that value over the file's: the
// launch knows the caller. `lookup` gives a variable's value, or nullopt
// when it is not set. A bad value is a problem and leaves the file's.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
void apply_environment_options(OptionsRead& read, const EnvironmentLookup& lookup);

// A charset value in any case ("cp437", "utf8" or "utf-8", "auto").
std::optional<CallerCharset> charset_named(std::string_view value);
std::string_view charset_name(CallerCharset c);

// The sysop's one-line report of a problem (CP437, without a line end).
std::string option_problem_message(const OptionProblem& p);

// Reads the option lines left in `f` (from line 10, after the nine lines
// read before), applies the environment's settings and keeps the result in
// door_config.options. Each problem is reported once, on the sysop's
// console, standard error and the system log; the door runs on.
// (door_options_read.cpp)
void read_door_options(TextFile& f);

// The options with their values and defaults, a line each, for --help.
std::string option_list_text();

}  // namespace runtime
