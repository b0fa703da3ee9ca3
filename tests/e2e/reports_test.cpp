// A door without a screen still tells of its start-up failures: on standard
// error (here a file) and with exit status 0, each exactly once. With a
// screen, a missing node directory is found before the welcome question.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness.hpp"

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

}  // namespace
}  // namespace e2e
