// Keys from a caller on a terminal of the xterm kind: function and arrow
// keys arrive as escape sequences and are no keys of the door; DEL is its
// Backspace.
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";
const std::string menu_question = "Please enter your choice ?";

TEST(XtermCallerKeys, FunctionKeysPickNoMenuChoice) {
    WiredDoor d(Wiring::stdio, true, {}, 1, {}, Dialect::xterm);
    ASSERT_TRUE(d.to_main_menu());
    // F5 of xterm, which read byte by byte is ESC, "[", the choice "1" and
    // two keys that the alias screen passes over; then F1 and arrow keys.
    d.caller.send("\x1b[15~");
    d.door->settle();
    d.caller.send("\x1bOP\x1b[A\x1b[D");
    d.door->settle();
    EXPECT_FALSE(d.caller.view().contains(alias_question)) << d.caller.view().dump();
    EXPECT_TRUE(d.caller.view().contains(menu_question)) << d.caller.view().dump();
    d.caller.send("3");
    ASSERT_TRUE(d.both_show("You have entered Chat Mode"));
}

TEST(XtermCallerKeys, ArrowKeysAndDelInAChatLine) {
    WiredDoor one(Wiring::stdio, true, {}, 1, {}, Dialect::xterm);
    WiredDoor two(Wiring::tty, true, {}, 2, one.site.node_dir, Dialect::xterm);
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_chat_mode());
    // Left arrow, then DEL for a wrong letter.
    two.caller.send("hello\x1b[D from node twoo\x7f\r");
    ASSERT_TRUE(one.both_show("hello from node two"));
    one.door->settle(200);
    EXPECT_FALSE(one.caller.view().contains("twoo")) << one.caller.view().dump();
    EXPECT_TRUE(same_rows(two.sysop, two.caller.view()));
}

// Enter as the caller's side sends it where nothing between decodes telnet:
// a telnet client's CR NUL passed through a pseudo-terminal or a socket, or a
// raw client's CR LF.
struct EnterCase {
    const char* name;
    Wiring wiring;
    std::string enter;
};

struct CallersEnter : testing::TestWithParam<EnterCase> {};

TEST_P(CallersEnter, PostsOneLineAndLeavesTheChatMenuOneSlashAway) {
    WiredDoor one(GetParam().wiring);
    WiredDoor two(Wiring::tty, true, {}, 2, one.site.node_dir);
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_chat_mode());
    one.caller.send("hello" + GetParam().enter);
    ASSERT_TRUE(two.both_show("hello"));
    // Nothing half-typed holds back what another node says.
    two.caller.send("hi there\r");
    ASSERT_TRUE(one.both_show("hi there"));
    one.caller.send("/");
    ASSERT_TRUE(one.both_show("end Private Msg"));
    one.caller.send("Q");
    ASSERT_TRUE(one.both_show(menu_question));
    two.door->settle(200);
    EXPECT_EQ(two.sysop.dump().find("hello"), two.sysop.dump().rfind("hello")) << two.sysop.dump();
}

INSTANTIATE_TEST_SUITE_P(Lines, CallersEnter,
                         testing::Values(EnterCase{"StdioCrNul", Wiring::stdio, std::string("\r\0", 2)},
                                         EnterCase{"StdioCrLf", Wiring::stdio, "\r\n"},
                                         EnterCase{"TtyCrNul", Wiring::tty, std::string("\r\0", 2)}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
