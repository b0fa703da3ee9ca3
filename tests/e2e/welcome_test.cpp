// The welcome screen, its continue question, and the farewell that follows
// an answer, as the sysop sees them on the local console.
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {
namespace {

const std::string welcome_line = " Welcome to Gabblery v0.01 a Multi-User / Multi-Node Chatting Door";
const std::string welcome_line2 = " for users wishing to communicate with each other while on-line.";

// A row of the expected screen: its trimmed text and, when it has text, the
// colour of that text (on black).
struct Row {
    int row;
    std::string text;
    int fg;
};

void expect_rows(const VirtualTerminal& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        EXPECT_EQ(t.row_text(r.row), r.text) << "row " << r.row << "\n" << t.dump();
        if (!r.text.empty()) {
            EXPECT_TRUE(text_in_colour(t, r.row, r.fg));
        }
    }
}

// The logo: rows 3-5, 21 blanks then at most 27 characters of box-drawing
// art, in white, light grey and dark grey. Returns the three rows.
std::vector<std::string> expect_logo(const VirtualTerminal& t) {
    const int colours[] = {15, 7, 8};
    std::vector<std::string> logo;
    for (int i = 0; i < 3; ++i) {
        int row = 3 + i;
        std::string text = t.row_text(row);
        logo.push_back(text);
        EXPECT_EQ(t.row_text(row).substr(0, 21), std::string(21, ' ')) << t.dump();
        EXPECT_LE(length(text), 48u) << "row " << row << "\n" << t.dump();
        EXPECT_TRUE(text_in_colour(t, row, colours[i]));
        for (int col = 22; col <= 48; ++col) {
            const std::string& g = t.cell(col, row).glyph;
            // U+2500-U+259F: box drawing and block elements, three bytes E2 94-96 ..
            bool art = g == " " ||
                       (g.size() == 3 && g[0] == '\xE2' && (g[1] == '\x94' || g[1] == '\x95' || g[1] == '\x96'));
            EXPECT_TRUE(art) << "row " << row << " col " << col << " '" << g << "'";
        }
    }
    return logo;
}

struct WelcomeTest : testing::Test {
    DoorSite site;
    VirtualTerminal term;
    struct termios before = term.termios();
    DoorProcess door{site.options(term)};
};

TEST_F(WelcomeTest, ShowsTheScreenAndWaitsWithTheCursorBehindTheQuestion) {
    ASSERT_TRUE(door.wait_for(term, question));

    expect_rows(term, {{1, rule, 15},
                       {2, "", 0},
                       {6, "", 0},
                       {7, std::string(title), 15},
                       {8, "", 0},
                       {9, "", 0},
                       {10, rule, 15},
                       {11, "", 0},
                       {12, welcome_line, 15},
                       {13, welcome_line2, 15},
                       {14, "", 0},
                       {15, std::string(question), 10}});
    expect_logo(term);
    for (int row = 16; row <= 23; ++row) EXPECT_EQ(term.row_text(row), "") << term.dump();

    CursorInfo c = term.cursor();
    EXPECT_EQ(c.row, 15);
    EXPECT_EQ(c.col, 28);
    EXPECT_TRUE(c.visible);

    // The status line: black on light grey across both rows.
    for (int row : {24, 25}) {
        EXPECT_TRUE(background_is(term, row, 7));
        if (term.row_text(row) != "") {
            EXPECT_TRUE(text_in_colour(term, row, 0, 7));
        }
    }
}

TEST_F(WelcomeTest, IgnoresOtherKeysWithoutEcho) {
    ASSERT_TRUE(door.wait_for(term, question));
    std::vector<std::string> shown;
    for (int row = 1; row <= 23; ++row) shown.push_back(term.row_text(row, false));
    CursorInfo c = term.cursor();

    // Letters, a digit, Enter, blank, ESC alone and an arrow key.
    term.send("xq7\r ");
    term.send("\x1b");
    door.settle();
    term.send("\x1b[A");
    door.settle();

    ASSERT_TRUE(door.running());
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(term.row_text(row, false), shown[static_cast<size_t>(row - 1)]) << "row " << row << "\n"
                                                                                  << term.dump();
    EXPECT_EQ(term.cursor().row, c.row);
    EXPECT_EQ(term.cursor().col, c.col);

    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

// Ctrl-@ / Ctrl-Space (NUL) has no function: the key after it is no sysop
// key (C would be F9 and end the door, Space Alt-D).
TEST_F(WelcomeTest, NulFromTheSysopsKeyboardHasNoFunction) {
    ASSERT_TRUE(door.wait_for(term, question));
    const std::string row = term.row_text(15, false);
    term.send(std::string("\0C", 2));
    door.settle();
    term.send(std::string("\0 ", 2));
    door.settle();
    ASSERT_TRUE(door.running()) << term.dump();
    EXPECT_EQ(term.row_text(15, false), row);
    term.send("n");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

// No ends the session with the farewell screen and the good-bye lines, and
// hands the terminal back as it was.
struct AnswerTest : WelcomeTest, testing::WithParamInterface<const char*> {};

TEST_P(AnswerTest, EndsWithFarewellAndGoodBye) {
    ASSERT_TRUE(door.wait_for(term, question));
    std::vector<std::string> welcome_logo = expect_logo(term);

    term.send(GetParam());
    ExitStatus status = door.wait_exit();
    ASSERT_TRUE(exited_with(status, 0)) << term.dump();

    expect_rows(term, {{1, rule, 15},
                       {2, "", 0},
                       {6, "", 0},
                       {7, std::string(title), 15},
                       {8, rule, 15},
                       {9, "", 0},
                       {10, "", 0},
                       {12, "", 0},
                       {13, "", 0},
                       {14, std::string(returning), 15}});
    EXPECT_EQ(expect_logo(term), welcome_logo);

    std::string thanks = term.row_text(11);
    EXPECT_GT(thanks.size(), 4u) << term.dump();
    EXPECT_TRUE(thanks.ends_with(" ...")) << term.dump();
    EXPECT_TRUE(text_in_colour(term, 11, 14));
    for (int row = 15; row <= 25; ++row) EXPECT_EQ(term.row_text(row), "") << term.dump();

    // The status line is gone, not just blanked in grey.
    EXPECT_TRUE(background_is(term, 24, 0));
    EXPECT_TRUE(background_is(term, 25, 0));
    EXPECT_TRUE(term.cursor().visible);
    EXPECT_TRUE(same_mode(before, term.termios()));
}

INSTANTIATE_TEST_SUITE_P(Keys, AnswerTest, testing::Values("n", "N"),
                         [](const auto& p) { return std::string(p.param) == "n" ? "lower" : "upper"; });

// Yes leads on to the alias selection; its Q ends the door with the
// good-bye lines but without the farewell screen.
TEST_F(WelcomeTest, YesLeadsToTheAliasSelection) {
    ASSERT_TRUE(door.wait_for(term, question));
    term.send("Y");
    ASSERT_TRUE(door.wait_for(term, "Please select your username from the above ?"));
    term.send("q");
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    EXPECT_NE(term.find_row(std::string(returning)), 0) << term.dump();
    // No farewell screen cleared the selection away.
    EXPECT_NE(term.find_row("Please select your username from the above ?"), 0) << term.dump();
    EXPECT_TRUE(same_mode(before, term.termios()));
}

}  // namespace
}  // namespace e2e
