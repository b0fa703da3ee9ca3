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
    // it may land on the last row.
    EXPECT_EQ(term.row_text(20), "");
    EXPECT_TRUE(background_is(term, 20, 0));
    EXPECT_EQ(term.scrolled_lines(), 0) << term.dump();

    term.send("n");
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_EQ(term.row_text(1), repeat("\u2500", 60)) << term.dump();
    EXPECT_NE(term.find_row(returning), 0) << term.dump();
    EXPECT_EQ(term.scrolled_lines(), 0) << term.dump();
}

}  // namespace
}  // namespace e2e
