// Sysop chat on the sysop's terminal: F10 at the welcome question opens the
// split screen, the sysop's words wrap at column 80 and the half scrolls
// from row 10, and ESC brings back the screen exactly as it was.
#include <string>

#include "harness.hpp"
#include "sysop_picture.hpp"

namespace e2e {
namespace {

constexpr std::string_view f10 = "\x1b[21~";

// A screen goes out in one write, which a loaded machine can hand to the
// terminal in pieces (a pty passes 2 KB at a time): a screen is whole only
// once the cursor is parked where the door leaves it, after the last row it
// redraws.
struct SysopChat : testing::Test {
    DoorSite site;
    VirtualTerminal term;
    DoorProcess door{site.options(term)};

    bool cursor_at(int col, int row) const { return term.cursor().col == col && term.cursor().row == row; }
};

TEST_F(SysopChat, SplitScreenWrapsScrollsAndEscGivesTheScreenBack) {
    ASSERT_TRUE(door.wait_for(term, question));
    // Back on the question from the status line below it.
    ASSERT_TRUE(
        door.wait_for(term, [&] { return term.row_text(25) != "" && term.cursor().row == term.find_row(question); }));
    door.settle();
    const std::string before = picture(term);

    term.send(f10);
    ASSERT_TRUE(door.wait_for(term, "[ Chat Mode ]"));
    ASSERT_TRUE(door.wait_for(term, [&] { return cursor_at(1, 1); }));
    EXPECT_EQ(term.find_row("[ Chat Mode ]"), 11);
    EXPECT_EQ(term.row_text(11), repeat("\u2550", 32) + "[ Chat Mode ]" + repeat("\u2550", 35));
    EXPECT_EQ(term.cell(1, 11).fg, 14);
    EXPECT_EQ(term.cell(35, 11).fg, 10);
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(term.row_text(row), "") << term.dump();
    EXPECT_EQ(term.cursor().row, 1);
    EXPECT_EQ(term.cursor().col, 1);

    // 79 characters and one more: the unfinished word moves to row 2.
    term.send(std::string(70, 'a') + " bcdefghi" + "j");
    ASSERT_TRUE(door.wait_for(term, [&] { return term.row_text(2) == "bcdefghij"; }));
    EXPECT_EQ(term.row_text(1), std::string(70, 'a'));
    EXPECT_TRUE(text_in_colour(term, 1, 15));

    term.send("\rr3\rr4\rr5\rr6\rr7\rr8\rr9\rr10\rafter");
    ASSERT_TRUE(door.wait_for(term, [&] { return term.row_text(5) == "after"; }));
    const char* carried[] = {"r7", "r8", "r9", "r10"};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(term.row_text(row), carried[row - 1]) << term.dump();
        EXPECT_TRUE(text_in_colour(term, row, 15));
    }
    for (int row = 6; row <= 10; ++row) EXPECT_EQ(term.row_text(row), "") << term.dump();
    EXPECT_EQ(term.cursor().row, 5);
    EXPECT_EQ(term.cursor().col, 6);

    term.send("\x1b");
    EXPECT_TRUE(door.wait_for(term, [&] { return picture(term) == before; })) << "before:\n" << before;

    // The welcome question is still waiting for its answer.
    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

}  // namespace
}  // namespace e2e
