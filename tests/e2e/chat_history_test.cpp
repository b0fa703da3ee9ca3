// The chat's earlier lines, who enters and leaves chat mode and why, and the
// warning before the inactivity limit, for callers of both dialects on
// doors that share one node directory. Every door's caller is "Remote".
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string with_options = "history = 5\nnotices = all\n";

struct ChatHistory : testing::TestWithParam<Dialect> {
    std::unique_ptr<WiredDoor> start(int node, const fs::path& node_dir, const std::string& options,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
        return std::make_unique<WiredDoor>(node == 1 ? Wiring::stdio : Wiring::tty, true, std::move(env), node,
                                           node_dir, GetParam(), options);
    }
    static void say(WiredDoor& d, const std::string& text) {
        d.caller.send(text.substr(0, 1));
        ASSERT_TRUE(d.both_show("Type Message, ENTER to abort"));
        d.caller.send(text.substr(1) + "\r");
        d.door->settle(100);
    }
    static testing::AssertionResult shows(WiredDoor& d, const std::string& text) {
        return d.door->wait_for([&] { return d.caller.view().contains(text); });
    }
};

// Nodes 1 and 2 keep the history; node 3 is a copy without option lines that
// chats with them. Every door ends (a hang-up, SIGKILL, a hang-up), and node
// 1's next caller sees the kept lines, oldest first, before the first prompt.
TEST_P(ChatHistory, EarlierLinesOutliveEveryNodeAndOnlyCopiesWithTheOptionKeepThem) {
    auto one = start(1, {}, with_options);
    const fs::path dir = one->site.node_dir;
    auto two = start(2, dir, with_options);
    auto three = start(3, dir, "");
    for (auto* d : {one.get(), two.get(), three.get()}) ASSERT_TRUE(d->to_chat_mode());
    ASSERT_NO_FATAL_FAILURE(say(*one, "first words"));
    ASSERT_NO_FATAL_FAILURE(say(*three, "from the old copy"));
    ASSERT_NO_FATAL_FAILURE(say(*two, "second words"));
    EXPECT_TRUE(shows(*three, "second words")) << three->caller.view().dump();
    EXPECT_TRUE(shows(*two, "from the old copy")) << two->caller.view().dump();
    one->caller.hang_up();
    one->door->wait_exit();
    two->door->kill(SIGKILL);
    two->door->wait_exit();
    three->caller.hang_up();
    three->door->wait_exit();

    auto again = start(1, dir, with_options);
    ASSERT_TRUE(again->to_chat_mode());
    again->door->settle();
    const VirtualTerminal& seen = again->caller.view();
    const int head = seen.find_row("Earlier lines");
    const int first = seen.find_row("first words");
    const int second = seen.find_row("second words");
    ASSERT_GT(head, 0) << seen.dump();
    EXPECT_LT(head, first) << seen.dump();
    EXPECT_LT(first, second) << seen.dump();
    EXPECT_LT(second, seen.find_row("Now \u2500")) << seen.dump();
    EXPECT_NE(seen.row_text(first - 1).find("Remote, Far Away."), std::string::npos) << seen.dump();
    // Dimmer than the lines of now: dark grey heads, grey text.
    EXPECT_TRUE(text_in_colour(seen, head, 8));
    EXPECT_TRUE(text_in_colour(seen, first - 1, 8));
    EXPECT_FALSE(seen.contains("from the old copy")) << seen.dump();
    // Nothing of the history is a node's file that a sweep would take.
    int kept = 0;
    for (const auto& e : fs::directory_iterator(dir))
        kept += e.path().filename().string().starts_with(".gabblery-history-");
    EXPECT_EQ(kept, 2);
}

// Back to the main menu, a hang-up, and a node found gone: each told once
// to the other nodes in chat mode, never to a copy without the option.
TEST_P(ChatHistory, LeavingChatModeIsToldWithItsReason) {
    auto one = start(1, {}, with_options);
    const fs::path dir = one->site.node_dir;
    auto two = start(2, dir, with_options);
    auto three = start(3, dir, "");
    for (auto* d : {one.get(), two.get(), three.get()}) ASSERT_TRUE(d->to_chat_mode());
    EXPECT_TRUE(shows(*one, "Remote has just entered CHAT Mode")) << one->caller.view().dump();

    two->caller.send("/q");
    EXPECT_TRUE(shows(*one, "Remote has left CHAT Mode (back to the main menu)")) << one->caller.view().dump();
    two->caller.send("3");
    ASSERT_TRUE(two->both_show("You have entered Chat Mode"));
    // Node 2 is in chat mode once node 1 hears it enter again.
    ASSERT_TRUE(one->door->wait_for([&] {
        const VirtualTerminal& v = one->caller.view();
        int entered = 0;
        for (int r = 1; r <= v.rows(); ++r)
            entered += v.row_text(r).find("Remote has just entered CHAT Mode") != std::string::npos;
        return entered == 2;
    })) << one->caller.view().dump();
    one->caller.hang_up();
    one->door->wait_exit();
    EXPECT_TRUE(shows(*two, "Remote has left CHAT Mode (hung up)")) << two->caller.view().dump();

    auto four = start(1, dir, with_options);
    ASSERT_TRUE(four->to_chat_mode());
    two->door->kill(SIGKILL);
    two->door->wait_exit();
    ASSERT_NO_FATAL_FAILURE(say(*three, "anyone here?"));  // the old copy looks for nobody gone
    auto five = start(2, dir, with_options);               // node 2's next caller sweeps its marks
    ASSERT_TRUE(five->to_chat_mode());
    EXPECT_TRUE(shows(*four, "has just entered CHAT Mode")) << four->caller.view().dump();
    four->door->settle();
    EXPECT_FALSE(four->caller.view().contains("stopped")) << four->caller.view().dump();
    three->door->settle();
    EXPECT_FALSE(three->caller.view().contains("has left CHAT Mode")) << three->caller.view().dump();
}

// Node 2 killed while node 1 and the new node 3 are in chat mode: the first
// to look announces it, once.
TEST_P(ChatHistory, ANodeFoundGoneIsAnnouncedOnce) {
    auto one = start(1, {}, with_options);
    const fs::path dir = one->site.node_dir;
    auto two = start(2, dir, with_options);
    auto three = start(3, dir, with_options);
    for (auto* d : {one.get(), two.get(), three.get()}) ASSERT_TRUE(d->to_chat_mode());
    two->door->kill(SIGKILL);
    two->door->wait_exit();
    ASSERT_NO_FATAL_FAILURE(say(*one, "hello"));
    const std::string gone = "Remote has left CHAT Mode (node 2 stopped)";
    EXPECT_TRUE(shows(*three, gone)) << three->caller.view().dump();
    ASSERT_NO_FATAL_FAILURE(say(*three, "hello back"));
    EXPECT_TRUE(shows(*one, "hello back"));
    one->door->settle();
    three->door->settle();
    EXPECT_FALSE(one->caller.view().contains("stopped")) << one->caller.view().dump();
    const std::string d3 = three->caller.view().dump();
    EXPECT_EQ(d3.find(gone), d3.rfind(gone)) << d3;
}

// A caller who only reads in chat mode: the bell and one line before the
// limit (a test's limit of 8 seconds), then the ending, told to the others.
TEST_P(ChatHistory, AReaderIsWarnedOnceBeforeTheIdleLimitEndsTheSession) {
    auto one = start(1, {}, with_options + "idle_minutes = 2\n", {{"GABBLERY_TEST_IDLE_SECONDS", "8"}});
    auto two = start(2, one->site.node_dir, with_options);
    ASSERT_TRUE(two->to_chat_mode());
    ASSERT_TRUE(one->to_chat_mode());
    const std::string warning = "press any key within 4 seconds to stay on-line.";
    ASSERT_TRUE(one->both_show(warning));
    const std::string bell_and_line = "\a\x1b[0;1;31;40m\xFE No key for a while";
    EXPECT_NE(one->caller.wire().find(bell_and_line), std::string::npos);
    // A key (a line begun and left empty) starts the limit again: warned
    // again, once, before the ending.
    one->caller.send("x");
    ASSERT_TRUE(one->both_show("Type Message, ENTER to abort"));
    one->caller.send("\b\r");
    ASSERT_TRUE(one->both_show("Keyboard input time has expired!"));
    one->door->wait_exit();
    const std::string& wire = one->caller.wire();
    const std::size_t again = wire.find(bell_and_line, wire.find("Type Message"));
    EXPECT_NE(again, std::string::npos) << one->caller.view().dump();
    EXPECT_EQ(wire.find(bell_and_line, again + 1), std::string::npos) << one->caller.view().dump();
    EXPECT_TRUE(shows(*two, "Remote has left CHAT Mode (idle too long)")) << two->caller.view().dump();
    // The other node, without idle_minutes, keeps today's limit: no warning.
    EXPECT_FALSE(two->caller.view().contains("press any key")) << two->caller.view().dump();
}

// The endings that a sysop or another caller brings about, each told to a
// node in chat mode with its reason.
TEST_P(ChatHistory, EndingsByOthersAreToldWithTheirReasons) {
    const struct {
        const char* reason;
        void (*act)(WiredDoor& victim, WiredDoor& other);
    } cases[] = {
        {"ended by the sysop", [](WiredDoor& v, WiredDoor&) { v.sysop.send("\x1b[20~"); }},  // F9
        {"time used up",
         [](WiredDoor& v, WiredDoor&) {
             for (int i = 0; i < 12; ++i) v.sysop.send("\x1b[17~");  // F6 takes five minutes of the 60
         }},
        {"left chat", [](WiredDoor& v, WiredDoor&) { v.door->kill(SIGTERM); }},  // the BBS ends it
        {"kicked",
         [](WiredDoor&, WiredDoor& o) {
             o.caller.send("/");
             ASSERT_TRUE(o.both_show("SysOp Only"));
             o.caller.send("k");
             ASSERT_TRUE(o.both_show("Enter Node Number"));
             o.caller.send("1\r");
             ASSERT_TRUE(o.both_show("will kick the user off"));
             o.caller.send("y");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto victim = start(1, {}, with_options);
        auto other = start(2, victim->site.node_dir, with_options);
        ASSERT_TRUE(other->to_chat_mode());
        ASSERT_TRUE(victim->to_chat_mode());
        ASSERT_NO_FATAL_FAILURE(c.act(*victim, *other));
        victim->door->wait_exit();
        const std::string told = "Remote has left CHAT Mode (" + std::string(c.reason) + ")";
        EXPECT_TRUE(shows(*other, told)) << other->caller.view().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ChatHistory, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
