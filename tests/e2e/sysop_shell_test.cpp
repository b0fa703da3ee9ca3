// The sysop's shell (Alt-D) on the sysop's terminal: the terminal in its
// normal mode while the shell runs, the door back where it was afterwards
// (screen, raw mode, working directory), and no shell at all where the
// console is not known to be the sysop's.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.hpp"
#include "sysop_picture.hpp"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view alt_d = "\x1b"
                                   "d";

fs::path cwd_of(pid_t pid) { return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"); }

bool appears_within(const fs::path& p, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (fs::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(p);
}

struct SysopShell : testing::Test {
    DoorSite site;
    TempDir scratch;
    VirtualTerminal term;
    struct termios normal = term.termios();
    fs::path script = scratch / "shell.sh";

    // A shell that notes its terminal's mode, changes directory, leaves a
    // marker and waits for the test to let it go.
    void write_shell() {
        write_file(script, "#!/bin/sh\n"
                           "stty -a > '" +
                               (scratch / "mode").string() +
                               "'\n"
                               "cd / && pwd > '" +
                               (scratch / "marker").string() +
                               "'\n"
                               "while [ ! -e '" +
                               (scratch / "go").string() + "' ]; do sleep 0.05; done\n");
        fs::permissions(script, fs::perms::owner_all);
    }
};

TEST_F(SysopShell, AltDRunsTheShellInNormalModeAndTheDoorGoesOnWhereItWas) {
    write_shell();
    ShellSetting shell(script.string());
    DoorOptions o = site.options(term);
    o.env = {{"GABBLERY_CONSOLE", "tty"}};
    DoorProcess door(o);
    ASSERT_TRUE(door.wait_for(term, question));
    door.settle();
    const std::string before = picture(term);

    term.send(alt_d);
    ASSERT_TRUE(door.wait_for(term, "Type EXIT to return to the door....."));
    ASSERT_TRUE(appears_within(scratch / "marker", default_timeout_ms)) << term.dump();
    EXPECT_EQ(term.find_row("Type EXIT to return to the door....."), 1);
    EXPECT_TRUE(same_mode(normal, term.termios())) << "the shell must get the terminal's normal mode";
    const std::string mode = read_file(scratch / "mode");
    EXPECT_NE(mode.find("icanon"), std::string::npos) << mode;
    EXPECT_EQ(mode.find("-icanon"), std::string::npos) << mode;
    EXPECT_EQ(read_file(scratch / "marker"), "/\n");

    write_file(scratch / "go", "");
    EXPECT_TRUE(door.wait_for(term, [&] { return picture(term) == before; })) << "before:\n" << before;
    EXPECT_EQ(term.termios().c_lflag & (ICANON | ECHO), 0u) << "raw again after the shell";
    EXPECT_EQ(cwd_of(door.pid()), fs::canonical(site.dir.path));

    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_TRUE(same_mode(normal, term.termios()));
}

TEST_F(SysopShell, NoShellWhereTheConsoleIsNotKnownToBeTheSysops) {
    write_shell();
    ShellSetting shell(script.string());
    // The controlling terminal without a local logon or GABBLERY_CONSOLE:
    // it could be the caller's.
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));
    door.settle();
    const std::string before = picture(term);

    term.send(alt_d);
    door.settle(500);
    EXPECT_FALSE(fs::exists(scratch / "marker"));
    EXPECT_EQ(picture(term), before);
    EXPECT_EQ(term.raw().find("Type EXIT"), std::string::npos);

    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

}  // namespace
}  // namespace e2e
