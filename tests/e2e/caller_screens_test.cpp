// Screens as callers of both dialects see them: a remote caller whose BBS
// gives no location (every DOOR32.SYS caller) is not called local anywhere,
// a private-message dialog gives the chat screen back, and once chat lines
// scroll, the caller's rows stay the sysop's rows.
#include <string>
#include <tuple>

#include "line_harness.hpp"

namespace e2e {
namespace {

struct CallerScreens : testing::TestWithParam<Dialect> {};

// Node 1 is a DOOR32.SYS caller (no location): comm type 2, or comm type 0
// with the caller's socket as WWIV writes it; node 2 a DOOR.SYS caller from
// "Far Away".
struct WithoutLocation : testing::TestWithParam<std::tuple<Wiring, Dialect>> {};

TEST_P(WithoutLocation, ARemoteCallerWithoutALocationIsNotCalledLocal) {
    WiredDoor one(std::get<0>(GetParam()), true, {}, 1, {}, std::get<1>(GetParam()));
    WiredDoor two(Wiring::stdio, true, {}, 2, one.site.node_dir, std::get<1>(GetParam()));
    for (WiredDoor* d : {&one, &two}) ASSERT_TRUE(d->to_chat_mode());

    // The own prompt, the line at the other node, the who list and the
    // recipient screen.
    one.caller.send("h");
    ASSERT_TRUE(one.both_show("Remote. [Type Message, ENTER to abort]"));
    one.caller.send("ello\r");
    ASSERT_TRUE(two.both_show("\u2514 hello"));
    EXPECT_TRUE(two.caller.view().contains("Remote.")) << two.caller.view().dump();
    two.caller.send("/L");
    ASSERT_TRUE(two.both_show("Far Away"));
    two.caller.send(" ");
    two.caller.send("/S1\r");
    ASSERT_TRUE(two.both_show("Recipient : Remote."));
    two.caller.send("n");
    ASSERT_TRUE(two.both_show("Returning to Chat Mode"));
    for (const WiredDoor* d : {&one, &two}) {
        EXPECT_FALSE(d->caller.view().contains("Local")) << d->caller.view().dump();
        EXPECT_FALSE(d->sysop.contains("Local")) << d->sysop.dump();
    }
}

TEST_P(CallerScreens, AfterAPrivateMessageTheChatScreenComesBack) {
    WiredDoor one(Wiring::door32_telnet, true, {}, 1, {}, GetParam());
    WiredDoor two(Wiring::stdio, true, {}, 2, one.site.node_dir, GetParam());
    for (WiredDoor* d : {&one, &two}) ASSERT_TRUE(d->to_chat_mode());
    two.caller.send("/S1\ry");
    ASSERT_TRUE(two.both_show("Message > "));
    two.caller.send("psst\r");
    ASSERT_TRUE(two.both_show("Message Sent ... "));
    ASSERT_TRUE(one.both_show("PRIVATE : psst"));
    two.door->settle(200);
    for (const VirtualTerminal* t : {static_cast<const VirtualTerminal*>(&two.sysop), &two.caller.view()}) {
        EXPECT_FALSE(t->contains("Send Private Message")) << t->dump();
        EXPECT_FALSE(t->contains("Recipient :")) << t->dump();
        EXPECT_TRUE(t->contains("You have entered Chat Mode")) << t->dump();
    }
    EXPECT_TRUE(same_rows(two.sysop, two.caller.view()));
    // The next line goes on under the chat screen.
    two.caller.send("after\r");
    ASSERT_TRUE(one.both_show("\u2514 after"));
    EXPECT_TRUE(same_rows(two.sysop, two.caller.view()));
}

TEST_P(CallerScreens, ScrolledChatLinesAndTheMenuSitOnTheSameRowsForBoth) {
    WiredDoor d(Wiring::stdio, true, {}, 1, {}, GetParam());
    ASSERT_TRUE(d.to_chat_mode());
    // Each line takes two rows: well past the bottom of both screens.
    for (int i = 1; i <= 14; ++i) {
        const std::string text = "line " + std::to_string(i);
        d.caller.send(text + "\r");
        ASSERT_TRUE(d.both_show("\u2514> " + text));
    }
    d.door->settle(200);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    d.caller.send("/");
    ASSERT_TRUE(d.both_show("Choice >"));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    EXPECT_EQ(d.caller.view().row_text(24), "");
    EXPECT_EQ(d.caller.view().row_text(25), "");
    // Back at the main menu and at the end the caller has the whole screen.
    d.caller.send("q");
    ASSERT_TRUE(d.both_show("Please enter your choice ?"));
    d.caller.send("q");
    ASSERT_TRUE(d.door->wait_for([&] { return d.caller.door_gone(); }));
    const std::string& raw = d.caller.screen().raw();
    ASSERT_NE(raw.rfind("\x1b[1;23r"), std::string::npos);
    EXPECT_GT(raw.rfind("\x1b[r"), raw.rfind("\x1b[1;23r"));
}

// Sysop chat from a scrolled chat mode, and back: both screens stay alike.
TEST_P(CallerScreens, SysopChatFromScrolledChatModeKeepsTheRowsAlike) {
    WiredDoor d(Wiring::stdio, true, {}, 1, {}, GetParam());
    ASSERT_TRUE(d.to_chat_mode());
    for (int i = 1; i <= 12; ++i) {
        d.caller.send("line " + std::to_string(i) + "\r");
        ASSERT_TRUE(d.both_show("\u2514> line " + std::to_string(i)));
    }
    d.sysop.send("\x1b[21~");  // F10
    ASSERT_TRUE(d.both_show("[ Chat Mode ]"));
    d.sysop.send("\rs1\rs2\rs3\rs4\rs5\rs6\rs7\rs8\rs9\rs10\rsysop after");
    ASSERT_TRUE(d.both_show("sysop after"));
    d.caller.send("\rc1\rc2\rc3\rc4\rc5\rc6\rc7\rc8\rc9\rc10\rc11\rcaller after");
    ASSERT_TRUE(d.both_show("caller after"));
    d.door->settle(200);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    d.sysop.send("\x1b");
    ASSERT_TRUE(d.door->wait_for([&] { return !d.sysop.contains("[ Chat Mode ]"); }));
    d.door->settle(200);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    d.caller.send("after sysop chat\r");
    ASSERT_TRUE(d.both_show("\u2514> after sysop chat"));
    d.door->settle(200);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
}

INSTANTIATE_TEST_SUITE_P(Door32, WithoutLocation,
                         testing::Combine(testing::Values(Wiring::door32_telnet, Wiring::door32_local_socket),
                                          testing::Values(Dialect::ansi_bbs, Dialect::xterm)),
                         [](const auto& p) {
                             return wiring_name(std::get<0>(p.param)) + dialect_name(std::get<1>(p.param));
                         });

INSTANTIATE_TEST_SUITE_P(Dialects, CallerScreens, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
