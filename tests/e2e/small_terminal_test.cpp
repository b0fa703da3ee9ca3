// A sysop terminal smaller than the PC screen shows its top-left part: lines
// are cut at the right edge, rows below the bottom are left out, and nothing
// wraps or scrolls.
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

TEST(SmallTerminal, ShowsTheTopLeftPartUncorrupted) {
    DoorSite site;
    VirtualTerminal term(60, 20);
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));

    EXPECT_EQ(term.row_text(1), repeat("\u2500", 60));
    EXPECT_EQ(term.row_text(7), title);
    EXPECT_EQ(term.row_text(10), repeat("\u2500", 60));
    EXPECT_EQ(term.row_text(12), " Welcome to Gabblery v0.01 a Multi-User / Multi-Node Chattin");
    EXPECT_EQ(term.row_text(13), " for users wishing to communicate with each other while on-l");
    // The rest of row 13 ("ine.") must not wrap onto row 14.
    EXPECT_EQ(term.row_text(14), "");
    EXPECT_EQ(term.row_text(15), question);
    EXPECT_TRUE(text_in_colour(term, 15, 10));
    EXPECT_EQ(term.cursor().row, 15);
    EXPECT_EQ(term.cursor().col, 28);
    // The status line lives on rows 24-25, outside this terminal: nothing of
    // it may land on the last rows, which tell the sysop for a while what
    // is cut off.
    EXPECT_EQ(term.row_text(18), "");
    EXPECT_TRUE(term.row_text(19).starts_with(std::string(bullet) + " Terminal 60x20 is below 80x25: rows 21-25"))
        << term.dump();
    EXPECT_TRUE(term.row_text(20).ends_with("columns 61-80 are cut off")) << term.dump();
    EXPECT_FALSE(term.contains("Time On")) << term.dump();
    EXPECT_TRUE(background_is(term, 20, 4));
    EXPECT_EQ(term.scrolled_lines(), 0) << term.dump();

    term.send("n");
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_EQ(term.row_text(1), repeat("\u2500", 60)) << term.dump();
    EXPECT_NE(term.find_row(returning), 0) << term.dump();
    EXPECT_EQ(term.scrolled_lines(), 0) << term.dump();
}

// The usual 80 x 24 cuts off row 25, the status line's second row: the
// sysop is told once, on row 24, and then the status line's first row
// shows there again.
TEST(SmallTerminal, EightyByTwentyFourIsToldWhatIsCutOff) {
    DoorSite site;
    VirtualTerminal term(80, 24);
    DoorOptions options = site.options(term);
    options.env.emplace_back("GABBLERY_SIZE_NOTICE_MS", "1500");
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for(term, question));
    EXPECT_EQ(term.row_text(24),
              std::string(bullet) + " Terminal 80x24 is below 80x25: row 25 (the status line's 2nd row) is cut off");
    EXPECT_TRUE(text_in_colour(term, 24, 15, 4));
    ASSERT_TRUE(door.wait_for(
        term, [&] { return term.row_text(24).find("Time On") != std::string::npos; }, 30000))
        << term.dump();
    EXPECT_FALSE(term.contains("Terminal 80x24")) << term.dump();
    term.send("n");
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

}  // namespace
}  // namespace e2e
