// A caller who hangs up, on every kind of line and wherever the door is,
// ends the door at once through its exit steps: the good-bye lines on the
// sysop's screen, exit status 0, and no presence file left in the node
// directory. The BBS's hang-up signal does the same.
#include <signal.h>

#include <filesystem>
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

enum class Moment { main_menu, chat_mode, mid_line };

struct HangUpCase {
    Wiring wiring;
    Moment moment;
};
void PrintTo(const HangUpCase& c, std::ostream* os) {
    *os << wiring_name(c.wiring) << "/" << static_cast<int>(c.moment);
}

// The door generous time under the sanitizers; an ending noticed only by the
// inactivity rule would take minutes.
constexpr int prompt_end_ms = 3000;

void bring_to(WiredDoor& d, Moment m) {
    if (m == Moment::main_menu) {
        ASSERT_TRUE(d.to_main_menu());
        return;
    }
    ASSERT_TRUE(d.to_chat_mode());
    if (m == Moment::chat_mode) return;
    d.caller.send("half a li");
    ASSERT_TRUE(d.both_show("half a li"));
}

void expect_ended_through_exit_steps(WiredDoor& d) {
    const ExitStatus status = d.door->wait_exit(prompt_end_ms);
    ASSERT_TRUE(exited_with(status, 0)) << d.sysop.dump();
    EXPECT_NE(d.sysop.find_row(returning), 0) << d.sysop.dump();
    EXPECT_FALSE(std::filesystem::exists(d.site.node_dir / "Whoson.1"));
    EXPECT_EQ(d.sysop.row_text(24), "") << "door_shutdown cleared the status line\n" << d.sysop.dump();
}

std::string case_name(const testing::TestParamInfo<HangUpCase>& info) {
    static const char* const moments[] = {"MainMenu", "ChatMode", "MidLine"};
    return wiring_name(info.param.wiring) + moments[static_cast<int>(info.param.moment)];
}

struct LineHangUp : testing::TestWithParam<HangUpCase> {};

TEST_P(LineHangUp, EndsAtOnceThroughTheExitSteps) {
    WiredDoor d(GetParam().wiring);
    ASSERT_NO_FATAL_FAILURE(bring_to(d, GetParam().moment));
    ASSERT_TRUE(std::filesystem::exists(d.site.node_dir / "Whoson.1"));
    d.caller.hang_up();
    expect_ended_through_exit_steps(d);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineHangUp,
    testing::Values(HangUpCase{Wiring::stdio, Moment::main_menu}, HangUpCase{Wiring::stdio, Moment::chat_mode},
                    HangUpCase{Wiring::stdio, Moment::mid_line}, HangUpCase{Wiring::tty, Moment::main_menu},
                    HangUpCase{Wiring::tty, Moment::chat_mode}, HangUpCase{Wiring::tty, Moment::mid_line},
                    HangUpCase{Wiring::door32_telnet, Moment::main_menu},
                    HangUpCase{Wiring::door32_telnet, Moment::chat_mode},
                    HangUpCase{Wiring::door32_telnet, Moment::mid_line}),
    case_name);

TEST(LineHangUp, TheHangUpSignalEndsARemoteDoorTheSameWay) {
    WiredDoor d(Wiring::door32_telnet);
    ASSERT_NO_FATAL_FAILURE(bring_to(d, Moment::mid_line));
    d.door->kill(SIGHUP);
    expect_ended_through_exit_steps(d);
}

TEST(LineHangUp, AHangUpWhileTheDoorIsHeldByXoffEndsItToo) {
    WiredDoor d(Wiring::stdio);
    ASSERT_NO_FATAL_FAILURE(bring_to(d, Moment::main_menu));
    d.caller.send("\x13");
    d.door->settle(100);
    d.sysop.send("2");  // the sysop's key makes the door write, into the XOFF wait
    d.door->settle(200);
    d.caller.hang_up();
    expect_ended_through_exit_steps(d);
}

}  // namespace
}  // namespace e2e
