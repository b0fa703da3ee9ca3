// A door without a screen still tells of its start-up failures: on standard
// error (here a file) and with exit status 0, each exactly once. With a
// screen, a missing node directory is found before the welcome question.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "chat_nodes.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {

struct ReportCase {
    const char* name;
    // Prepares the site; gives the message the door must report.
    std::string (*prepare)(DoorSite& site, ChildSetup& setup);
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const ReportCase report_cases[] = {
    {"MissingConfigFile",
     [](DoorSite& site, ChildSetup& setup) {
         const std::string path = (site.dir / "Absent.cfg").string();
         setup.args = {path};
         return std::string(bullet) + " ERROR: Unable to open file '" + path + "'!";
     }},
    {"NodeDirectoryMissing",
     [](DoorSite& site, ChildSetup&) {
         DoorConfig c = site.default_config();
         c.node_dir = (site.dir / "No-Such-Dir").string() + "/";
         site.write_config(c);
         return std::string(bullet) + " ERROR: Unable to read node directory '" + c.node_dir +
                "' (No such file or directory)!";
     }},
    {"ConsoleCannotBeOpened",
     [](DoorSite& site, ChildSetup& setup) {
         const std::string path = (site.dir / "no-such-tty").string();
         setup.env.push_back({"GABBLERY_CONSOLE", path});
         return std::string(bullet) + " ERROR: Unable to open GABBLERY_CONSOLE '" + path +
                "' (No such file or directory)!";
     }},
    // A --drop path that is not there is never replaced by its parent,
    // where another node's drop file lies.
    {"DropPathMissing",
     [](DoorSite& site, ChildSetup& setup) {
         std::filesystem::create_directory(site.dir / "bbs");
         write_file(site.dir / "bbs" / "DOOR.SYS", read_file(site.drop_dir / "DOOR.SYS"));
         const std::string path = (site.dir / "bbs" / "node7").string();
         setup.args = {"--drop", path, site.config.string()};
         return std::string(bullet) + " ERROR: --drop names '" + path +
                "', which does not exist (No such file or directory)!";
     }},
    {"OptionAfterTheConfigurationFile",
     [](DoorSite& site, ChildSetup& setup) {
         setup.args = {site.config.string(), "--drop", site.drop_dir.string()};
         return std::string(bullet) +
                " ERROR: Unknown option '--drop' after the configuration file (options come first; gabblery --help "
                "lists them)!";
     }},
    // Nothing could be published over it: found before the welcome question.
    {"PresenceNameIsADirectory",
     [](DoorSite& site, ChildSetup&) {
         std::filesystem::create_directory(site.node_dir / "Whoson.1");
         return std::string(bullet) + " ERROR: '" + (site.node_dir / "Whoson.1").string() +
                "' is a directory, where node 1's presence file belongs: remove it!";
     }},
    // Drop-file messages name the directory as the configuration writes it.
    {"DropFileMissing",
     [](DoorSite& site, ChildSetup&) {
         std::filesystem::remove(site.drop_dir / "DOOR.SYS");
         return std::string(bullet) + " ERROR: " + site.drop_dir.string() + "/DOOR.SYS not found!";
     }},
};

struct ReportTest : testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, HeadlessDoorReportsOnStandardError) {
    const ReportCase& c = GetParam();
    DoorSite site;
    ChildSetup setup;
    setup.args = {site.config.string()};
    setup.cwd = site.dir.path;
    write_file(site.dir / "stderr.txt", "");
    setup.tty = (site.dir / "stderr.txt").string();
    const DevNull null_io;
    setup.stdio = null_io.fd;
    const std::string message = c.prepare(site, setup);
    ExitStatus status;
    {
        DoorChild door(setup);
        status = door.wait_exit(default_timeout_ms, [&door](int ms) { door.poll({}, ms); });
    }
    EXPECT_TRUE(exited_with(status, 0));
    EXPECT_EQ(read_file(site.dir / "stderr.txt"), message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportTest, testing::ValuesIn(report_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NodeDirectoryCheck, FoundBeforeTheWelcomeQuestionAndReportedOnce) {
    DoorSite site;
    DoorConfig c = site.default_config();
    c.node_dir = (site.dir / "no-such-dir").string() + "/";
    site.write_config(c);
    VirtualTerminal term;
    DoorProcess door(site.options(term));
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_EQ(term.find_row("ERROR: Unable to read node directory"), 1) << term.dump();
    EXPECT_FALSE(term.contains(question)) << term.dump();
    EXPECT_FALSE(term.contains("I/O error")) << term.dump();
    EXPECT_EQ(term.bells(), 2);
    // Without a line of its own the console shows the caller's good-bye.
    EXPECT_NE(term.find_row(returning), 0) << term.dump();
}

// --drop naming a file reads that file, whatever its name, in the format
// line 1 gives; a stale file under the format's usual name beside it is
// left alone, and a failure names the file the sysop named.
TEST(DropFileNamed, IsReadWhateverItsName) {
    DoorSite site;
    std::vector<std::string> named = door_sys_lines("COM0:", "0", 1, "Named Caller");
    named[14] = "10";
    write_file(site.drop_dir / "node1.sys", crlf_lines(named));  // DOOR.SYS beside it is another caller's
    VirtualTerminal term;
    DoorOptions o = site.options(term);
    o.args = {"--drop", (site.drop_dir / "node1.sys").string(), site.config.string()};
    {
        DoorProcess door(o);
        ASSERT_TRUE(door.wait_for(term, question)) << term.dump();
        term.send("y");
        ASSERT_TRUE(door.wait_for(term, "Please select your username")) << term.dump();
        EXPECT_TRUE(term.contains("Named Caller")) << term.dump();
        EXPECT_FALSE(term.contains("Test Caller")) << term.dump();
    }
    write_file(site.drop_dir / "node1.sys", "COM0:\r\n0\r\n8\r\nnode\r\n");  // a node that is no number
    VirtualTerminal again;
    o.tty = &again;
    const auto log = site.dir / "gabblery.log";
    o.env = {{"GABBLERY_LOG", log.string()}};
    DoorProcess door(o);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << again.dump();
    const std::string text = read_file(log);
    EXPECT_NE(text.find("ERROR: Could not read from file: " + (site.drop_dir / "node1.sys").string() + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("DOOR.SYS"), std::string::npos) << text;
}

// Hosts without a system log: GABBLERY_LOG gets every start-up failure and
// each session's start and end, whole timestamped lines appended by every
// door. The end says why the session ended.
struct SessionLogCase {
    const char* name;
    // Ends the session that has reached the welcome question.
    void (*end)(DoorProcess& door, VirtualTerminal& term);
    const char* why;
    int minutes_left = 60;  // as the drop file gives them
};
void PrintTo(const SessionLogCase& c, std::ostream* os) { *os << c.name; }

const SessionLogCase session_log_cases[] = {
    {"Quit", [](DoorProcess&, VirtualTerminal& term) { term.send("n"); }, "quit"},
    {"SysopKey", [](DoorProcess&, VirtualTerminal& term) { term.send("\x1b[20~"); }, "sysop key"},  // F9
    {"Signal", [](DoorProcess& door, VirtualTerminal&) { door.kill(SIGTERM); }, "signal SIGTERM from process"},
    {"TimeLimit", [](DoorProcess&, VirtualTerminal&) {}, "time limit", 0},  // no minutes left at all
};

struct SessionLog : testing::TestWithParam<SessionLogCase> {};

TEST_P(SessionLog, StartAndEndAreLoggedWithTheCause) {
    const SessionLogCase& c = GetParam();
    DoorSite site;
    const auto log = site.dir / "logs" / "gabblery.log";
    std::filesystem::create_directory(site.dir / "logs");
    write_file(log, "an earlier line\n");
    std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", 1, "Test Caller");
    door_sys[14] = "10";
    door_sys[18] = std::to_string(c.minutes_left);
    write_file(site.drop_dir / "DOOR.SYS", crlf_lines(door_sys));
    VirtualTerminal term;
    DoorOptions o = site.options(term);
    o.env = {{"GABBLERY_LOG", log.string()}};
    DoorProcess door(o);
    ASSERT_TRUE(door.wait_for(term, question)) << term.dump();
    c.end(door, term);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();

    const std::string text = read_file(log);
    ASSERT_TRUE(text.starts_with("an earlier line\n")) << text;
    std::vector<std::string> lines;
    for (std::size_t at = 16; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line without its end: " << text;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    const std::string who = "gabblery[" + std::to_string(door.pid()) + "]: node 1: ";
    const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} ");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    EXPECT_NE(lines[0].find(who + "session start: caller 'Test Caller', the local console only"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(who + "session end: caller 'Test Caller', 0 minutes, " + c.why), std::string::npos)
        << lines[1];
}

INSTANTIATE_TEST_SUITE_P(Endings, SessionLog, testing::ValuesIn(session_log_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A remote caller's session: the start says how the line is wired, and a
// hang-up ends it as carrier lost.
TEST(SessionLog, ARemoteCallerWhoHangsUpEndsAsCarrierLost) {
    TempDir logs;
    const std::string log = logs.file("gabblery.log");
    WiredDoor d(Wiring::stdio, true, {{"GABBLERY_LOG", log}});
    ASSERT_TRUE(d.both_show(question));
    d.caller.hang_up();
    ASSERT_TRUE(exited_with(d.door->wait_exit(), 0)) << d.sysop.dump();
    const std::string text = read_file(log);
    EXPECT_NE(text.find("node 1: session start: caller 'Remote Caller', COM1 line 'stdio'\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("node 1: session end: caller 'Remote Caller', 0 minutes, carrier lost\n"), std::string::npos)
        << text;
}

// A caller kicked off by another node's sysop: the session ends as kicked.
struct KickedSession : ChatNodes {
    std::filesystem::path log = site.dir / "gabblery.log";
    void chat_on(int n) {
        ChatNode& x = node(n);
        DoorOptions o = options_for(n);
        o.env = {{"GABBLERY_LOG", log.string()}};
        x.door = std::make_unique<DoorProcess>(o);
        ASSERT_TRUE(x.door->wait_for(x.term, question));
        x.term.send("y");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please select your username"));
        x.term.send("2");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please enter your choice"));
        x.term.send("3");
        ASSERT_TRUE(x.door->wait_for(x.term, "You have entered Chat Mode"));
    }
};

TEST_F(KickedSession, IsLoggedAsKicked) {
    ASSERT_NO_FATAL_FAILURE(chat_on(1));
    ASSERT_NO_FATAL_FAILURE(chat_on(2));
    ASSERT_NO_FATAL_FAILURE(kick(1, 2));
    ASSERT_TRUE(exited_with(node(2).door->wait_exit(), 0)) << node(2).term.dump();
    EXPECT_NE(
        read_file(log).find("node 2: session end: caller 'Caller 2' (alias 'Amazing Grace'), 0 minutes, kicked\n"),
        std::string::npos)
        << read_file(log);
}

}  // namespace
}  // namespace e2e
