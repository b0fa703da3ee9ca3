// The local logon and the sysop's keys, as the sysop sees them.
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

// Each test calls start() first, since door is null until then. door is declared last, so it is
// destroyed before the terminal and the site it runs on.
struct LocalLogon : testing::Test {
    DoorSite site;
    VirtualTerminal term;
    std::unique_ptr<DoorProcess> door;
    void start() {
        DoorOptions o = site.options(term);
        o.args.push_back("/l");
        door = std::make_unique<DoorProcess>(o);
    }
    // The number is the key's code in the escape sequence, so f(17) gives ESC [17~, which is F6.
    static std::string f(int n) { return "\x1b[" + std::to_string(n) + "~"; }
};

TEST_F(LocalLogon, AsksForTheNameThenShowsItOnTheStatusLine) {
    start();
    ASSERT_TRUE(door->wait_for(term, std::string(bullet) + " Please enter your name: "));
    EXPECT_NE(term.find_row(std::string(bullet) + " Local Logon"), 0) << term.dump();
    term.send("\r");  // an empty answer asks again
    // The first prompt is still on the screen, so a search for its text alone could match at once.
    // Checking row 3 waits for the second prompt.
    ASSERT_TRUE(door->wait_for(term, [&] {
        return term.row_text(3) == std::string(bullet) + " Please enter your name:";
    })) << term.dump();
    term.send("Sysop Sam\r");
    ASSERT_TRUE(door->wait_for(term, question));
    EXPECT_EQ(term.row_text(24).substr(0, 11), " Sysop Sam ");
    EXPECT_NE(term.row_text(24).find("Gabblery"), std::string::npos) << term.dump();
    // substr counts from 0, so this reads screen columns 52 to 58.
    EXPECT_EQ(term.row_text(25).substr(51, 7), "(LOCAL)") << term.dump();
    EXPECT_TRUE(background_is(term, 25, 7));
}

TEST_F(LocalLogon, SysopKeysChangeTimeToggleHelpAndQuit) {
    start();
    ASSERT_TRUE(door->wait_for(term, "enter your name"));
    term.send("Sam\r");
    ASSERT_TRUE(door->wait_for(term, "Time Left : 60"));
    term.send(f(17));  // F6: five minutes less
    ASSERT_TRUE(door->wait_for(term, "Time Left : 55"));
    // Both keys go in one send and must each count: 55 + 5 + 5 = 65, above the starting 60.
    term.send(f(18) + f(18));  // F7 twice
    ASSERT_TRUE(door->wait_for(term, "Time Left : 65"));
    term.send("\x1b[H");  // HOME: the key help
    ASSERT_TRUE(door->wait_for(term, "[F9] Quit Door"));
    // find_row gives 0 when no row holds the text, so the help has replaced the time display.
    EXPECT_EQ(term.find_row("Time Left"), 0);
    term.send("\x1b[H");
    ASSERT_TRUE(door->wait_for(term, "Time Left : 65"));
    EXPECT_EQ(term.find_row("[F9] Quit Door"), 0);
    EXPECT_EQ(term.row_text(15), std::string(question));  // the door saw no key
    term.send(f(20));                                     // F9
    EXPECT_TRUE(exited_with(door->wait_exit(), 0));
    EXPECT_NE(term.find_row(std::string(returning)), 0) << term.dump();
}

TEST_F(LocalLogon, TimeUsedUpEndsTheSession) {
    start();
    ASSERT_TRUE(door->wait_for(term, "enter your name"));
    term.send("Sam\r");
    ASSERT_TRUE(door->wait_for(term, "Time Left : 60"));
    // Twelve presses of five minutes use up all 60.
    for (int i = 0; i < 12; ++i) term.send(f(17));
    ASSERT_TRUE(door->wait_for(term, "Sorry, your time has expired!"));
    EXPECT_TRUE(exited_with(door->wait_exit(), 0));
}
}  // namespace
}  // namespace e2e
