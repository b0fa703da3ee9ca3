// SIGTERM and SIGHUP while the door waits for a key: it ends through its exit
// steps (good-bye lines, sweep) with status 0 and gives the terminal back.
// SIGINT does not end it.
#include <signal.h>

#include <filesystem>
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

struct SignalTest : testing::TestWithParam<int> {};

TEST_P(SignalTest, EndsThroughTheExitSteps) {
    DoorSite site;
    write_file(site.node_dir / "Whoson.1", "Old Caller\r\n");
    write_file(site.node_dir / "Msg1.1", "x\r\n");
    VirtualTerminal term;
    struct termios before = term.termios();
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));

    door.kill(GetParam());
    ExitStatus status = door.wait_exit();
    ASSERT_TRUE(exited_with(status, 0)) << term.dump();

    int row = term.find_row(returning);
    EXPECT_NE(row, 0) << term.dump();
    if (row != 0) {
        EXPECT_TRUE(text_in_colour(term, row, 15));
    }
    EXPECT_EQ(term.row_text(15), question) << "the welcome screen stays above the good-bye\n" << term.dump();
    // A hung-up caller leaves nothing behind in the node directory.
    EXPECT_FALSE(std::filesystem::exists(site.node_dir / "Whoson.1"));
    EXPECT_FALSE(std::filesystem::exists(site.node_dir / "Msg1.1"));
    EXPECT_EQ(term.row_text(24), "");
    EXPECT_TRUE(background_is(term, 24, 0));
    EXPECT_TRUE(term.cursor().visible);
    EXPECT_TRUE(same_mode(before, term.termios()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGHUP"); });

// Ctrl-C on the sysop's terminal is a key, and SIGINT from elsewhere is
// ignored once the session has switched the break check off.
TEST(InterruptTest, NeverEndsTheDoor) {
    DoorSite site;
    VirtualTerminal term;
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));
    term.send("\x03");
    door.kill(SIGINT);
    door.settle();
    EXPECT_TRUE(door.running());
    EXPECT_EQ(term.row_text(15), question) << term.dump();
    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

}  // namespace
}  // namespace e2e
