/*
 * Turns configuration lines and one environment variable into a DoorOptions, and checks both the
 * values and the report made for each rejected line. The table tests hand their lines straight to
 * parse_door_options, with 10 as the number of the first line, and compare the outcome with a
 * row's expectations. The environment is applied afterwards to the same OptionsRead, so a bad
 * value there leaves what the lines gave. The fixture tests write a real door.cfg and run
 * app::read_door_settings, then look at the global door_config, the screen and the log. Since
 * those globals outlast a read, a test that reads more than once must mind what the earlier read
 * left.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../temp_dir.hpp"
#include "app/session.hpp"
#include "door_fixture.hpp"
#include "runtime/door_options.hpp"

namespace {

// The part of an OptionProblem that a table row can state briefly: line number and reason, without
// the quoted text. The defaulted operator== lets EXPECT_EQ compare whole vectors, so a missing,
// extra or reordered problem fails as well.
struct Problem {
    int line;
    std::string what;
    bool operator==(const Problem&) const = default;
};

// Drops the quoted text but keeps the order, so rows must list problems in the order in which they
// are reported. The text itself is checked through option_problem_message.
std::vector<Problem> problems_of(const OptionsRead& r) {
    std::vector<Problem> out;
    for (const OptionProblem& p : r.problems) out.push_back({p.line_number, p.what});
    return out;
}

// Compared whole with OptionProblem::what. The ", ignored" seen in the messages is added by
// option_problem_message and must not be part of this string.
const std::string charset_values = "not cp437, utf8 or auto";

// A problem's number is 10 plus the line's index, and skipped lines count too: in {"charset =
// utf8", "", "charset = latin1"} the bad value has index 2 and is reported at 12. A rejected line
// changes nothing, so the charset stays at the default cp437 or at the last good value before it.
TEST(DoorOptionLines, ParseEachLine) {
    const struct {
        const char* name;
        std::vector<std::string> lines;  // from line 10
        CallerCharset charset;
        std::vector<Problem> problems;
    } cases[] = {
        {"none", {}, CallerCharset::cp437, {}},
        {"blanks around =", {"charset = utf8"}, CallerCharset::utf8, {}},
        {"no blanks", {"charset=auto"}, CallerCharset::automatic, {}},
        {"tabs and trailing blanks", {"\tcharset\t=\tutf8  "}, CallerCharset::utf8, {}},
        {"names and values in any case", {"CharSet = UTF8"}, CallerCharset::utf8, {}},
        {"utf-8 spelt out", {"charset = UTF-8"}, CallerCharset::utf8, {}},
        {"comments and blank lines skipped",
         {"", "# charset = utf8", "   ", "  # indented comment", "charset = auto"},
         CallerCharset::automatic,
         {}},
        {"the last line for an option wins", {"charset = utf8", "charset = cp437"}, CallerCharset::cp437, {}},
        {"unknown name", {"chraset = utf8"}, CallerCharset::cp437, {{10, "unknown option"}}},
        {"no =", {"charset utf8"}, CallerCharset::cp437, {{10, "unknown option"}}},
        {"no name", {"= utf8"}, CallerCharset::cp437, {{10, "unknown option"}}},
        {"bad value", {"charset = ebcdic"}, CallerCharset::cp437, {{10, charset_values}}},
        {"empty value", {"charset ="}, CallerCharset::cp437, {{10, charset_values}}},
        {"a comment after the value is part of it",
         {"charset = utf8 # x"},
         CallerCharset::cp437,
         {{10, charset_values}}},
        {"a bad value keeps the good one before it",
         {"charset = utf8", "", "charset = latin1"},
         CallerCharset::utf8,
         {{12, charset_values}}},
        {"problems on several lines, each with its number",
         {"colour = on", "charset = auto", "charset: utf8"},
         CallerCharset::automatic,
         {{10, "unknown option"}, {12, "unknown option"}}},
    };
    for (const auto& c : cases) {
        const OptionsRead r = parse_door_options(c.lines, 10);
        EXPECT_EQ(r.options.charset, c.charset) << c.name;
        // Rows with an empty problem list matter as much as the others: they prove that comments,
        // blank lines and odd spacing are accepted without a report.
        EXPECT_EQ(problems_of(r), c.problems) << c.name;
    }
}

// A problem from the environment has line number 0, as it belongs to no line of the file. The "
// Auto " row shows that blanks and case are treated as in the file.
TEST(DoorOptionLines, TheEnvironmentWinsOverTheFileUnlessItsValueIsBad) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::map<std::string, std::string> env;
        CallerCharset charset;
        std::vector<Problem> problems;
    } cases[] = {
        {"unset", {"charset = utf8"}, {}, CallerCharset::utf8, {}},
        {"set", {"charset = utf8"}, {{"GABBLERY_CHARSET", "cp437"}}, CallerCharset::cp437, {}},
        {"set without a file line", {}, {{"GABBLERY_CHARSET", " Auto "}}, CallerCharset::automatic, {}},
        {"bad", {"charset = utf8"}, {{"GABBLERY_CHARSET", "yes"}}, CallerCharset::utf8, {{0, charset_values}}},
        {"empty", {}, {{"GABBLERY_CHARSET", ""}}, CallerCharset::cp437, {{0, charset_values}}},
    };
    for (const auto& c : cases) {
        OptionsRead r = parse_door_options(c.lines, 10);
        // The lookup is passed in, so these cases run from a map and leave the process environment
        // alone. Unset must come back as nullopt and not as an empty string: an empty value counts
        // as set and is reported as bad, while an unset one is passed over silently.
        apply_environment_options(r, [&](const std::string& name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(r.options.charset, c.charset) << c.name;
        EXPECT_EQ(problems_of(r), c.problems) << c.name;
    }
}

// The quoted text is the line without its outer blanks, so the two leading spaces of the first
// line are gone from the message. In the second line the ESC byte becomes a dot and the harmless
// "[2J" after it stays readable.
TEST(DoorOptionLines, AProblemNamesItsLineAndText) {
    const OptionsRead r = parse_door_options(std::vector<std::string>{"  chraset = utf8", "charset = x\x1b[2J"}, 10);
    // Must stop the test on failure, because the checks below index both entries.
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(option_problem_message(r.problems[0]),
              "\xFE Configuration line 10 'chraset = utf8': unknown option, ignored");
    // The sysop's own text, but no control byte of it reaches a terminal.
    EXPECT_EQ(option_problem_message(r.problems[1]),
              "\xFE Configuration line 11 'charset = x.[2J': not cp437, utf8 or auto, ignored");
    // Line number 0 selects the "Setting" wording in place of "Configuration line N".
    const OptionProblem setting{0, "GABBLERY_CHARSET=yes", charset_values};
    EXPECT_EQ(option_problem_message(setting), "\xFE Setting 'GABBLERY_CHARSET=yes': " + charset_values + ", ignored");
}

// Looks for fragments only, so the layout of the list may change freely as long as each value
// range, default and variable name is still there.
TEST(DoorOptionLines, TheListNamesEachOptionItsValuesAndDefault) {
    const std::string list = option_list_text();
    for (const char* part : {"charset = cp437, utf8 or auto", "(default cp437)", "GABBLERY_CHARSET",
                             "chat_log = a file's path (default none)"})
        EXPECT_NE(list.find(part), std::string::npos) << part;
}

// Three switches that start as false. Case is ignored in names and values, the last good line
// wins, and a value such as "1" is refused like "maybe". The spelling sender_colors is a
// different, unknown name and sets nothing.
TEST(DoorOptionLines, TheChatOptionsAreYesOrNo) {
    struct Case {
        std::vector<std::string> lines;
        bool live_input, mentions, sender_colours;
        std::vector<Problem> problems;
    };
    const std::string yes_no = "not yes or no";
    const Case cases[] = {
        {{}, false, false, false, {}},
        {{"live_input = yes", "Mentions=YES", "SENDER_COLOURS = Yes"}, true, true, true, {}},
        {{"live_input = yes", "live_input = no"}, false, false, false, {}},
        {{"mentions = maybe", "sender_colours = 1", "live_input ="},
         false,
         false,
         false,
         {{10, yes_no}, {11, yes_no}, {12, yes_no}}},
        {{"sender_colors = yes"}, false, false, false, {{10, "unknown option"}}},
    };
    for (const Case& c : cases) {
        const OptionsRead r = parse_door_options(c.lines, 10);
        // These cases have no name, so the printed lines tell which one failed.
        EXPECT_EQ(r.options.live_input, c.live_input) << testing::PrintToString(c.lines);
        EXPECT_EQ(r.options.mentions, c.mentions) << testing::PrintToString(c.lines);
        EXPECT_EQ(r.options.sender_colours, c.sender_colours) << testing::PrintToString(c.lines);
        EXPECT_EQ(problems_of(r), c.problems) << testing::PrintToString(c.lines);
    }
    const std::string list = option_list_text();
    for (const char* part : {"live_input = yes or no (default no)", "mentions = yes or no (default no)",
                             "sender_colours = yes or no (default no)"})
        EXPECT_NE(list.find(part), std::string::npos) << part;
}

// Only the blanks around the path are dropped; the one inside "gabblery chat.log" is kept. The
// empty-path row shows that a rejected line sets neither chat_log nor lines_given.
TEST(DoorOptionLines, ChatLogTakesAPathAndAnyGoodLineCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string chat_log;
        // True once at least one line was accepted as an option, whichever option it was.
        // Comments, unknown names and rejected values leave it false.
        bool lines_given;
        std::vector<Problem> problems;
    };
    const Case cases[] = {
        {"none", {}, "", false, {}},
        {"a path, blanks around it dropped",
         {"chat_log =  /var/log/gabblery chat.log "},
         "/var/log/gabblery chat.log",
         true,
         {}},
        {"the name in any case", {"CHAT_LOG=/x"}, "/x", true, {}},
        {"an empty path is no path", {"chat_log ="}, "", false, {{10, "not a file's path"}}},
        {"comments and unknown lines are no option lines",
         {"# chat_log = /x", "colour = on"},
         "",
         false,
         {{11, "unknown option"}}},
        {"another option counts", {"charset = cp437"}, "", true, {}},
    };
    for (const Case& c : cases) {
        const OptionsRead r = parse_door_options(c.lines, 10);
        EXPECT_EQ(r.options.chat_log, c.chat_log) << c.name;
        EXPECT_EQ(r.options.lines_given, c.lines_given) << c.name;
        EXPECT_EQ(problems_of(r), c.problems) << c.name;
    }
}

// The chat commands' options: each line's effect, or its problem with the
// option left at its default.
TEST(DoorOptionLines, ChatCommandOptions) {
    using Set = void (*)(DoorOptions&);
    // For rows that should end at the defaults, either because the line is rejected or because it
    // asks for the default itself. The problem flag tells the two apart: "ignore = no" is
    // accepted, "ignore = maybe" is not.
    const Set unchanged = [](DoorOptions&) {};
    // flood takes lines/seconds, so "8/10" gives flood_lines 8 and flood_seconds 10, with or
    // without blanks around the slash. A missing half, zero or negative lines, or 1000 lines is a
    // problem, and then neither number is stored.
    const struct {
        const char* line;
        Set want;  // what the line makes of the defaults
        bool problem;
    } cases[] = {
        {"unique_aliases = yes", [](DoorOptions& o) { o.unique_aliases = true; }, false},
        {"Emotes = ON", [](DoorOptions& o) { o.emotes = true; }, false},
        {"private_by_name = true", [](DoorOptions& o) { o.private_by_name = true; }, false},
        {"ignore = no", unchanged, false},
        {"ignore = maybe", unchanged, true},
        {"rooms = Lobby, Games ,Quiet Corner",
         [](DoorOptions& o) {
             // Order, case and inner blanks of the names are kept, and blanks around the commas
             // are dropped. One bad entry rejects the whole list: "Lobby,, Games" leaves no room
             // set at all. Names that differ only in case count as duplicates.
             o.rooms = {"Lobby", "Games", "Quiet Corner"};
         },
         false},
        {"rooms = Lobby", [](DoorOptions& o) { o.rooms = {"Lobby"}; }, false},
        {"rooms = Lobby,, Games", unchanged, true},
        {"rooms = Lobby, lobby", unchanged, true},
        {"rooms = ", unchanged, true},
        {"rooms = A room name of twenty-six!", unchanged, true},
        {"flood = 8/10", [](DoorOptions& o) { o.flood_lines = 8, o.flood_seconds = 10; }, false},
        {"flood = 8 / 10", [](DoorOptions& o) { o.flood_lines = 8, o.flood_seconds = 10; }, false},
        {"flood = off", unchanged, false},
        {"flood = 0/10", unchanged, true},
        {"flood = 8/", unchanged, true},
        {"flood = 8", unchanged, true},
        {"flood = 1000/10", unchanged, true},
        {"flood = -1/10", unchanged, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines{c.line};
        const OptionsRead r = parse_door_options(lines, 10);
        // Starts from the defaults and lets the row change its own fields, so no row has to repeat
        // a default value. All seven fields are then compared, which also catches a line that
        // changes an option it does not name.
        DoorOptions want;
        c.want(want);
        const DoorOptions& o = r.options;
        EXPECT_EQ(o.unique_aliases, want.unique_aliases) << c.line;
        EXPECT_EQ(o.emotes, want.emotes) << c.line;
        EXPECT_EQ(o.private_by_name, want.private_by_name) << c.line;
        EXPECT_EQ(o.ignore, want.ignore) << c.line;
        EXPECT_EQ(o.rooms, want.rooms) << c.line;
        EXPECT_EQ(o.flood_lines, want.flood_lines) << c.line;
        EXPECT_EQ(o.flood_seconds, want.flood_seconds) << c.line;
        // Only the number of problems is checked here, not their wording.
        EXPECT_EQ(r.problems.size(), c.problem ? 1u : 0u) << c.line;
    }
    const std::string list = option_list_text();
    for (const char* name : {"unique_aliases = yes or no (default no)",
                             "emotes =", "private_by_name =", "ignore =", "rooms =", "flood = L/S"})
        EXPECT_NE(list.find(name), std::string::npos) << name;
}

// door.cfg read at start-up: lines 1 to 9 as ever, the options after them.
class DoorOptionFile : public DoorFixture {
protected:
    TempDir dir;
    std::string path;
    // The program name, the path of door.cfg and a closing null pointer. These are members so that
    // the pointers given to command_line in read() stay valid until the test ends.
    char* argv[3] = {};

    // A GABBLERY_CHARSET inherited from the shell would override the file in every test here, so
    // it is removed first. TearDown removes it again, or a value set by one test would reach later
    // tests in the same process.
    void SetUp() override {
        DoorFixture::SetUp();
        ::unsetenv("GABBLERY_CHARSET");
    }
    void TearDown() override {
        ::unsetenv("GABBLERY_CHARSET");
        DoorFixture::TearDown();
    }
    void read(const std::string& option_lines, const std::string& line_end = "\r\n") {
        std::string cfg;
        for (const char* l : {"GAP", "", "", "", "0", "4", "/nodes/", "100", "0"}) cfg += l + line_end;
        dir.write("door.cfg", cfg + option_lines);
        path = dir.file("door.cfg");
        argv[0] = const_cast<char*>("gabblery");
        // Taken only after path has been assigned, because assigning a string may move its buffer
        // and would leave an earlier pointer dangling.
        argv[1] = path.data();
        command_line = CommandLine{2, argv};
        app::read_door_settings();
    }
};

TEST_F(DoorOptionFile, OptionLinesAfterLineNineAreRead) {
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        // Without this reset, utf8 from the previous round would still be there and a line end
        // that was not understood could pass unnoticed.
        door_config = DoorConfig{};
        read("# the caller's terminal" + end + end + "Charset = utf8" + end, end);
        EXPECT_EQ(door_config.options.charset, CallerCharset::utf8);
        // 4 and 100 are the sixth and eighth fixed lines: the options after them must not shift or
        // disturb how those are read.
        EXPECT_EQ(door_config.highest_node, 4);
        EXPECT_EQ(door_config.kick_level, 100);
        EXPECT_TRUE(syslog_lines().empty());
    }
    door_config = DoorConfig{};
    read("");  // an older door.cfg: every option at its default
    EXPECT_EQ(door_config.options.charset, CallerCharset::cp437);
}

TEST_F(DoorOptionFile, EachProblemIsReportedOnceOnTheScreenAndInTheLogAndTheDoorRunsOn) {
    EXPECT_NO_THROW(read("charset = auto\r\nshout = yes\r\ncharset = ebcdic\r\n"));
    EXPECT_EQ(door_config.options.charset, CallerCharset::automatic);
    const std::string unknown = "Configuration line 11 'shout = yes': unknown option, ignored";
    const std::string bad = "Configuration line 12 'charset = ebcdic': " + charset_values + ", ignored";
    EXPECT_NE(screen_text().find("\xFE " + unknown), std::string::npos) << screen_text();
    EXPECT_NE(screen_text().find("\xFE " + bad), std::string::npos) << screen_text();
    // Exactly two entries shows that each problem is logged once, and stopping here keeps the
    // indexing below within range.
    ASSERT_EQ(syslog_lines().size(), 2u);
    EXPECT_NE(syslog_lines()[0].find(unknown), std::string::npos) << syslog_lines()[0];
    EXPECT_NE(syslog_lines()[1].find(bad), std::string::npos) << syslog_lines()[1];
    // The reports are for the sysop; nothing of them may go down the caller's line.
    EXPECT_EQ(line.sent, "");
}

// A sysop's terminal shows them for a moment before the caller's first
// screen; a headless door does not keep its caller waiting for nobody.
TEST_F(DoorOptionFile, TheSysopsTerminalHoldsTheProblemsForAMoment) {
    for (const bool terminal : {false, true}) {
        // A null terminal stands for the headless door.
        platform::console_attach(terminal ? std::make_unique<platform::MemoryTerminal>() : nullptr, false);
        const std::int64_t before = fake_clock.now_ms;
        read("shout = yes\r\n");
        // Compares two booleans: at least 1000 ms must pass with a terminal, and less than that
        // without one. The time is the fake clock's.
        EXPECT_EQ(fake_clock.now_ms - before >= 1000, terminal);
        read("charset = utf8\r\n");
        // The start time is still the one taken before the first read, so the limit of 3000 ms
        // covers both reads together.
        EXPECT_LT(fake_clock.now_ms - before, 3000) << "no problem, no wait";
    }
    // Detaches the terminal again so that it does not stay attached for later tests.
    platform::console_attach(nullptr, false);
}

TEST_F(DoorOptionFile, TheEnvironmentSettingWinsOverTheLine) {
    ::setenv("GABBLERY_CHARSET", "cp437", 1);
    read("charset = utf8\r\n");
    EXPECT_EQ(door_config.options.charset, CallerCharset::cp437);
    ::setenv("GABBLERY_CHARSET", "klingon", 1);
    read("charset = utf8\r\n");
    // klingon is refused, so the value from the file's line stands rather than the default.
    EXPECT_EQ(door_config.options.charset, CallerCharset::utf8);
    // The log covers both reads, so a single entry also proves that the valid cp437 setting was
    // taken without a report.
    ASSERT_EQ(syslog_lines().size(), 1u);
    EXPECT_NE(syslog_lines()[0].find("Setting 'GABBLERY_CHARSET=klingon'"), std::string::npos) << syslog_lines()[0];
}

}  // namespace

namespace {
// The chat options' values: in range, any case, or a problem that keeps
// the default.
TEST(DoorOptionLines, ChatOptionValues) {
    // Both ends of each range are tried with the value just outside: history accepts 0 to 100 and
    // idle_minutes 0 to 1440. A number must fill the whole value, so "5 lines" is a problem and is
    // not read as 5.
    const struct {
        const char* line;
        int history;
        NoticeReach notices;
        // Empty means that no valid line set it, which is different from an explicit 0.
        std::optional<int> idle;
        bool problem;
    } cases[] = {
        {"history = 100", 100, NoticeReach::conference, {}, false},
        {"history = 0", 0, NoticeReach::conference, {}, false},
        {"history = 101", 0, NoticeReach::conference, {}, true},
        {"history = -1", 0, NoticeReach::conference, {}, true},
        {"history = 5 lines", 0, NoticeReach::conference, {}, true},
        {"notices = ALL", 0, NoticeReach::all, {}, false},
        {"notices = conference", 0, NoticeReach::conference, {}, false},
        {"notices = everyone", 0, NoticeReach::conference, {}, true},
        {"idle_minutes = 0", 0, NoticeReach::conference, 0, false},
        {"Idle_Minutes = 1440", 0, NoticeReach::conference, 1440, false},
        {"idle_minutes = 1441", 0, NoticeReach::conference, {}, true},
        {"idle_minutes =", 0, NoticeReach::conference, {}, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines{c.line};
        const OptionsRead r = parse_door_options(lines, 10);
        EXPECT_EQ(r.options.history_lines, c.history) << c.line;
        EXPECT_EQ(r.options.notices, c.notices) << c.line;
        EXPECT_EQ(r.options.idle_minutes, c.idle) << c.line;
        EXPECT_EQ(r.problems.size(), c.problem ? 1u : 0u) << c.line;
    }
}

}  // namespace
