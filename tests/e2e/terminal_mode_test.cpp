// The sysop's terminal mode: raw while the door runs, and afterwards exactly
// the mode the sysop had before, also when that mode is not the usual one.
// Both ways of naming the console: the controlling terminal, and a terminal
// named by GABBLERY_CONSOLE while stdio is /dev/null.
#include <termios.h>

#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

// A shell's cooked mode with a few of the sysop's own choices, so that a door
// that "restores" a standard mode instead of the saved one is caught.
struct termios sysop_mode(struct termios t) {
    t.c_cc[VERASE] = 0x08;
    t.c_cc[VINTR] = 0x19;
    t.c_lflag &= static_cast<tcflag_t>(~ECHOCTL);
    t.c_iflag |= IXANY | IUTF8;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

struct ModeTest : testing::TestWithParam<bool> {};  // true: named console

TEST_P(ModeTest, RawWhileRunningRestoredAfter) {
    bool named = GetParam();
    DoorSite site;
    VirtualTerminal term;
    term.set_termios(sysop_mode(term.termios()));
    struct termios before = term.termios();

    DoorOptions o = site.options(term);
    if (named) {
        o.tty = nullptr;
        o.others = {&term};
        o.env = {{"GABBLERY_CONSOLE", term.slave_path()}};
    }
    DoorProcess door(o);
    ASSERT_TRUE(door.wait_for(term, question));

    struct termios raw = term.termios();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "keys must arrive one by one, unechoed";
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);

    term.send("n");
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_TRUE(same_mode(before, term.termios()));
    EXPECT_TRUE(term.cursor().visible);
    EXPECT_NE(term.find_row(returning), 0) << term.dump();
}

INSTANTIATE_TEST_SUITE_P(Consoles, ModeTest, testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "NamedConsole" : "ControllingTty"); });

}  // namespace
}  // namespace e2e
