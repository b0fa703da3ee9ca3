// Start-up failures: the report stays readable on the console, the bell
// sounds, and the door ends with status 0 leaving the terminal as it found
// it. A configuration file that is wrong says which line and why; a
// remote caller whose door cannot start is told so in one plain line, and
// no byte of the sysop's console reaches the caller's terminal.
#include <filesystem>
#include <string>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

struct StartupCase {
    const char* name;
    bool with_path;  // pass a configuration path that does not exist
    std::string (*message)(const std::string& path);
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

const StartupCase startup_cases[] = {
    {"NoParameter", false,
     [](const std::string&) {
         return std::string(bullet) + " ERROR: Config file name not specified on command line! (see gabblery --help)";
     }},
    {"MissingConfigFile", true,
     [](const std::string& path) { return std::string(bullet) + " ERROR: Unable to open file '" + path + "'!"; }},
};

struct StartupErrorTest : testing::TestWithParam<StartupCase> {};

TEST_P(StartupErrorTest, ReportsAndEndsWithStatusZero) {
    const StartupCase& c = GetParam();
    TempDir dir;
    std::string path = (dir / "absent.cfg").string();
    VirtualTerminal term;
    struct termios before = term.termios();

    DoorOptions o;
    o.cwd = dir.path;
    o.tty = &term;
    if (c.with_path) o.args = {path};
    DoorProcess door(o);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();

    // The message wraps where the length of the temporary path puts it.
    std::string message = c.message(path);
    int row = term.find_row(message.substr(0, 30));
    ASSERT_NE(row, 0) << "no \"" << message << "\" on\n" << term.dump();
    std::string shown = term.row_text(row);
    while (shown.size() < message.size() && row < 23)
        shown += (message[shown.size()] == ' ' ? " " : "") + term.row_text(++row);
    EXPECT_EQ(shown, message) << term.dump();
    EXPECT_EQ(term.bells(), 2);
    EXPECT_EQ(term.row_text(24), "");
    EXPECT_EQ(term.row_text(25), "");
    EXPECT_TRUE(background_is(term, 24, 0));
    EXPECT_TRUE(term.cursor().visible);
    EXPECT_TRUE(same_mode(before, term.termios()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupErrorTest, testing::ValuesIn(startup_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// On many virtual machines COM1's default tty, /dev/ttyS0, is the boot
// console: without a setting that names it the door never opens it.
TEST(StartupErrors, ADefaultComPortNeverOpensTheSystemConsole) {
    const std::string consoles = read_file("/proc/consoles");
    if (consoles.find("ttyS0 ") != 0 && consoles.find("\nttyS0 ") == std::string::npos)
        GTEST_SKIP() << "/dev/ttyS0 is not this machine's console";
    DoorSite site;
    write_file(site.drop_dir / "DOOR.SYS", crlf_lines(door_sys_lines("COM1:", "38400", 1, "Remote Caller")));
    VirtualTerminal term;
    DoorProcess door(site.options(term));
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    const std::string message = std::string(bullet) +
                                " ERROR: Unable to open COM1 line '/dev/ttyS0' (the system console; GABBLERY_COM1 "
                                "must name it)!";
    EXPECT_NE(term.find_row(message.substr(0, 60)), 0) << term.dump();
}

// door.cfg's nine lines, as the harness writes them, with one changed.
std::string config_with(const DoorSite& site, int line, const std::string& text, int keep = 9) {
    const DoorConfig c = site.default_config();
    std::vector<std::string> lines = {c.bbs_type,     c.drop_dir, "Gabblery test site", "Sysop", "0",
                                      c.highest_node, c.node_dir, c.kick_level,         "0"};
    if (line >= 1) lines[static_cast<std::size_t>(line - 1)] = text;
    lines.resize(static_cast<std::size_t>(keep));
    return crlf_lines(lines);
}

struct ConfigFaultCase {
    const char* name;
    int line;  // changed to `text`; 0: none
    const char* text;
    int keep;  // lines kept
    const char* reason;
};
void PrintTo(const ConfigFaultCase& c, std::ostream* os) { *os << c.name; }

const ConfigFaultCase config_fault_cases[] = {
    {"ThreeLines", 0, "", 3, "Line 4 is missing: the file has 3 lines, and 9 are needed."},
    {"EightLines", 0, "", 8, "Line 9 is missing: the file has 8 lines, and 9 are needed."},
    {"LockedSpeedLetters", 5, "fast", 9, "Line 5 (the locked port speed, or 0) is not a number: 'fast'."},
    {"HighestNodeWord", 6, "eight", 9, "Line 6 (the highest node number) is not a number: 'eight'."},
    {"HighestNodeZero", 6, "0", 9, "Line 6 (the highest node number) is 0: it must be 1 or more."},
    {"HighestNodeNegative", 6, "-2", 9, "Line 6 (the highest node number) is -2: it must be 1 or more."},
    {"NodeDirectoryEmpty", 7, "", 9, "Line 7 (the node directory) is empty: it must name the node directory."},
    {"KickLevelWord", 8, "sysop", 9, "Line 8 (the kick security level) is not a number: 'sysop'."},
    {"LineNineWord", 9, "x", 9, "Line 9 (a number, not used) is not a number: 'x'."},
};

struct ConfigFaultTest : testing::TestWithParam<ConfigFaultCase> {};

// The console shows the message; the log file holds it whole, since the
// console wraps a long path.
TEST_P(ConfigFaultTest, NamesTheFileTheLineAndWhatIsWrong) {
    const ConfigFaultCase& c = GetParam();
    DoorSite site;
    write_file(site.config, config_with(site, c.line, c.text, c.keep));
    const auto log = site.dir / "gabblery.log";
    VirtualTerminal term;
    DoorOptions o = site.options(term);
    o.env = {{"GABBLERY_LOG", log.string()}};
    DoorProcess door(o);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    const std::string message = std::string(bullet) + " Error in configuration file '" + site.config.string() + "'! " +
                                c.reason;
    EXPECT_NE(read_file(log).find("node 1: " + message + "\n"), std::string::npos) << read_file(log);
    EXPECT_EQ(term.find_row(std::string(bullet) + " Error in configuration file '"), 1) << term.dump();
    EXPECT_EQ(term.bells(), 2);
    EXPECT_FALSE(term.contains(question)) << term.dump();
    // Nothing was written where an empty line 7 would have put it.
    EXPECT_FALSE(std::filesystem::exists(site.dir / "Whoson.1"));
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigFaultTest, testing::ValuesIn(config_fault_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigOptionLines, LinesAfterTheNinthAreNoFault) {
    DoorSite site;
    write_file(site.config, config_with(site, 0, "", 9) + crlf_lines({"# options", "", "colour = on"}));
    VirtualTerminal term;
    DoorProcess door(site.options(term));
    EXPECT_TRUE(door.wait_for(term, question)) << term.dump();
}

// How BBS packages wire a caller that the door cannot start for: the
// caller's pseudo-terminal as the door's controlling terminal (ENiGMA½,
// Synchronet's standard I/O), or a socket as standard input and output
// with the console on a terminal of its own.
enum class CallerWiring { pty_controlling, socket_stdio };
enum class FailsWhen { before_the_line, after_the_line };

struct CannotStartCase {
    CallerWiring wiring;
    FailsWhen when;
    Dialect dialect;
};
void PrintTo(const CannotStartCase& c, std::ostream* os) {
    *os << (c.wiring == CallerWiring::pty_controlling ? "pty" : "socket") << "/"
        << (c.when == FailsWhen::before_the_line ? "before" : "after") << "/" << dialect_name(c.dialect);
}

struct CallerOfADoorThatCannotStart : testing::TestWithParam<CannotStartCase> {};

TEST_P(CallerOfADoorThatCannotStart, GetsOnePlainLineAndNothingOfTheConsole) {
    const CannotStartCase& c = GetParam();
    DoorSite site;
    write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM1:"));
    const auto log = site.dir / "gabblery.log";
    std::string config = site.config.string();
    if (c.when == FailsWhen::before_the_line)
        config = (site.dir / "missing.cfg").string();  // found missing before the drop file is read
    else
        write_file(site.config, config_with(site, 6, "eight"));  // found once the line is open

    const bool pty = c.wiring == CallerWiring::pty_controlling;
    CallerSide caller(pty ? CallerSide::Kind::pty : CallerSide::Kind::socket, false, c.dialect);
    VirtualTerminal sysop;
    LineDoorOptions o;
    o.args = {config};
    o.cwd = site.dir.path;
    o.env = {{"GABBLERY_COM1", "stdio"}, {"GABBLERY_LOG", log.string()}};
    if (pty) {
        o.controlling_tty = caller.door_path();
    } else {
        o.console = &sysop;
        o.stdio = caller.door_fd();
    }
    LineDoor door(o, {&caller});
    if (!pty) caller.release_door_end();
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << caller.view().dump();

    const std::string told = "The chat door cannot start; the sysop has been told.";
    EXPECT_NE(caller.view().find_row(told), 0) << caller.view().dump();
    const std::string& raw = caller.screen().raw();
    if (c.when == FailsWhen::before_the_line) {
        // A pseudo-terminal not yet made raw adds its own CR to each LF.
        std::string plain = raw;
        std::erase(plain, '\r');
        EXPECT_EQ(plain, "\n" + told + "\n");
    }
    // Neither the sysop's report nor the console's drawing: its home and
    // clear, its UTF-8 bullet and rules, its status line.
    EXPECT_EQ(raw.find("rror"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\x1b[H"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\xE2"), std::string::npos) << raw;
    EXPECT_EQ(caller.view().row_text(24), "");
    // The sysop finds the report in the log, and on a console of their own.
    EXPECT_NE(read_file(log).find(c.when == FailsWhen::before_the_line ? "Unable to open file" : "Line 6"),
              std::string::npos)
        << read_file(log);
    if (!pty) {
        EXPECT_NE(sysop.find_row(std::string(bullet) + " E"), 0) << sysop.dump();
    }
}

// A drop file that says "local" settles that the session has no line: the
// stdio wiring does not make the sysop's terminal a caller's.
TEST(CallerOfADoorThatCannotStart, IsNobodyInALocalSession) {
    DoorSite site;  // DOOR.SYS "COM0:"
    write_file(site.config, config_with(site, 6, "eight"));
    VirtualTerminal term;
    DoorOptions o = site.options(term);
    o.env = {{"GABBLERY_COM1", "stdio"}};
    DoorProcess door(o);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_EQ(term.find_row(std::string(bullet) + " Error in configuration file '"), 1) << term.dump();
    EXPECT_FALSE(term.contains("The chat door cannot start")) << term.dump();
}

std::vector<CannotStartCase> cannot_start_cases() {
    std::vector<CannotStartCase> cases;
    for (CallerWiring w : {CallerWiring::pty_controlling, CallerWiring::socket_stdio})
        for (FailsWhen f : {FailsWhen::before_the_line, FailsWhen::after_the_line})
            for (Dialect d : {Dialect::ansi_bbs, Dialect::xterm}) cases.push_back({w, f, d});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Wirings, CallerOfADoorThatCannotStart, testing::ValuesIn(cannot_start_cases()),
                         [](const testing::TestParamInfo<CannotStartCase>& i) {
                             const CannotStartCase& c = i.param;
                             return std::string(c.wiring == CallerWiring::pty_controlling ? "Pty" : "Socket") +
                                    (c.when == FailsWhen::before_the_line ? "BeforeTheLine" : "AfterTheLine") +
                                    (c.dialect == Dialect::ansi_bbs ? "AnsiBbs" : "Xterm");
                         });

}  // namespace
}  // namespace e2e
