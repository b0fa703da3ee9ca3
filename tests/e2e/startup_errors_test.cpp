// Start-up failures before the door has a configuration: the report stays
// readable on the console, the bell sounds, and the door ends with status 0
// leaving the terminal as it found it.
#include <string>
#include <vector>

#include "harness.hpp"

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
         return std::string(bullet) + " ERROR: Config file name not specified on command line!";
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

}  // namespace
}  // namespace e2e
