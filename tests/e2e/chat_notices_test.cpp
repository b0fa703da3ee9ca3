// What the system tells a caller in chat mode, on terminals of both
// dialects: other members' entries (never the caller's own, and nothing
// left for members nobody is using), and lines lost to full slots.
#include <filesystem>
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct ChatNotices : testing::TestWithParam<Dialect> {};

TEST_P(ChatNotices, EntriesAreAnnouncedToTheOtherMembersOnLine) {
    WiredDoor one(Wiring::stdio, true, {}, 1, {}, GetParam());
    for (int n : {1, 2, 3}) write_file(one.site.node_dir / ("Confon." + std::to_string(n)), "");
    WiredDoor two(Wiring::tty, true, {}, 2, one.site.node_dir, GetParam());
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_chat_mode());
    ASSERT_TRUE(one.both_show("has just entered CHAT Mode"));
    two.door->settle(200);
    EXPECT_FALSE(two.caller.view().contains("Automated System")) << two.caller.view().dump();
    EXPECT_EQ(one.caller.view().dump().find("Automated System"), one.caller.view().dump().rfind("Automated System"))
        << one.caller.view().dump();
    // Node 3 is a member, but nobody is there.
    for (const auto& e : fs::directory_iterator(one.site.node_dir))
        EXPECT_NE(e.path().filename().string().rfind("Msg3.", 0), 0u) << e.path();
}

// Node 2 sits in the main menu while its slots fill up; two more lines
// replace the one in its last slot. In chat mode it shows what waited, with
// the word that lines were lost before the newest.
TEST_P(ChatNotices, LinesLostToFullSlotsAreToldBeforeTheNewest) {
    WiredDoor one(Wiring::stdio, true, {}, 1, {}, GetParam());
    WiredDoor two(Wiring::tty, true, {}, 2, one.site.node_dir, GetParam());
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_main_menu());
    for (int s = 1; s <= 999; ++s)
        write_file(one.site.node_dir / ("Msg2." + std::to_string(s)),
                   "Bob\r\nOslo\r\nwaiting " + std::to_string(s) + "\r\n");
    one.caller.send("gone\r");
    one.caller.send("newest\r");
    one.door->settle(200);
    two.caller.send("3");
    ASSERT_TRUE(two.both_show("newest"));
    two.door->settle();
    const VirtualTerminal& seen = two.caller.view();
    const int newest = seen.find_row("newest");
    EXPECT_EQ(seen.row_text(newest - 3), "Automated System, Gabblery.") << seen.dump();
    EXPECT_EQ(seen.row_text(newest - 2), "\u2514 Lines for you were lost: all 999 message slots were full.")
        << seen.dump();
    EXPECT_NE(seen.row_text(newest - 4).find("waiting 998"), std::string::npos) << seen.dump();
    EXPECT_FALSE(seen.contains("gone")) << seen.dump();
}

INSTANTIATE_TEST_SUITE_P(Dialects, ChatNotices, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
