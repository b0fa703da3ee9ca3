/*
 * Tests the chat between sysop and caller, from its pure rules for wrapping, control bytes and
 * redrawing up to whole chats on a split screen or line by line. A whole chat runs inside a single
 * door_read_key call: keys are queued beforehand, and callbacks on fake_clock type more, feed
 * line.incoming and copy rows while the chat is up. The last callback types ESC and then 'z'; ESC
 * ends the chat, and the 'z' that door_read_key returns shows that the interrupted wait went on.
 * What was recorded is mostly checked after that return, together with the bytes in line.sent.
 */
#include "runtime/sysop_chat.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/sysop.hpp"
#include "sysop_fixture.hpp"

namespace {
using platform::Cell;
}  // namespace

// Beside the types, where gtest looks for them.
namespace runtime {
// gtest finds PrintTo by argument-dependent lookup, so it must be in the namespace of WordWrap;
// elsewhere a failed comparison would print raw bytes.
void PrintTo(const WordWrap& w, std::ostream* os) {
    *os << "{erase " << w.erase_count << (w.line_end ? ", line end" : "") << ", carry \"" << w.carry << "\"}";
}
void PrintTo(const LineWrap& w, std::ostream* os) {
    *os << "{" << (w.wrap ? "wrap" : "no wrap") << ", erase " << w.erase_count << ", moved \"" << w.moved << "\"}";
}
}  // namespace runtime

namespace {
using platform::Cell;

// ---------------------------------------------------------------- pure rules

struct WordWrapCase {
    const char* name;
    std::string text;  // columns 1-79
    // The character that arrives when columns 1-79 are full. It is not part of text; unless it is
    // a blank, it ends the carried word.
    char typed;
    WordWrap want;
};

TEST(ChatCaller, ControlBytesActOrShowAsDots) {
    const struct {
        std::uint8_t in;
        // Wider than a byte so that -1 can mean "ignore" while 0xB0 and other high bytes keep
        // their positive values.
        std::int16_t out;
    } cases[] = {{'\r', '\r'}, {'\b', '\b'}, {0x7F, '\b'}, {0, -1},     {'\n', -1}, {0x0C, -1},
                 {0x1B, '.'},  {0x07, '.'},  {'\t', '.'},  {0x1F, '.'}, {' ', ' '}, {0xB0, 0xB0}};
    for (const auto& c : cases) EXPECT_EQ(chat_caller_char(c.in), c.out) << int{c.in};
}

TEST(ChatWrap, WordWrapMovesTheUnfinishedWordToTheNextRow) {
    // The erase count takes in the blank before the word: " bcdefghi" is 9 cells, and the carry is
    // those 8 letters plus the typed 'j'. With no blank nothing is erased; the row is ended and
    // only the typed character moves down. A typed blank finishes the word, so nothing moves.
    const WordWrapCase cases[] = {
        {"blank typed", std::string(70, 'a') + " bcdefghi", ' ', {}},
        {"word after the last blank", std::string(70, 'a') + " bcdefghi", 'j', {9, false, "bcdefghij"}},
        {"no blank", std::string(79, 'k'), 'l', {0, true, "l"}},
        {"blank in column 1 only", " " + std::string(78, 'x'), 'y', {79, false, std::string(78, 'x') + "y"}},
        {"two blanks, the last counts",
         "ab cd" + std::string(74, 'e'),
         'f',
         {77, false, "cd" + std::string(74, 'e') + "f"}},
    };
    for (const WordWrapCase& c : cases)
        EXPECT_EQ(chat_word_wrap_plan(c.text, static_cast<std::uint8_t>(c.typed)), c.want) << c.name;
}

TEST(ChatWrap, LineWrapLooksForABlankInColumns2To79) {
    // Unlike the word wrap, the blank stays on its row and is not counted: 8 letters after it give
    // an erase count of 8. A blank in column 79 is still a wrap, with nothing to move, which
    // differs from the empty plan for a row without a usable blank.
    const struct {
        const char* name;
        std::string row;
        LineWrap want;
    } cases[] = {
        {"last blank", std::string(70, 'a') + " " + std::string(8, 'b'), {true, 8, std::string(8, 'b')}},
        {"no blank", std::string(79, 'x'), {}},
        {"blank in column 1 does not count", " " + std::string(78, 'x'), {}},
        {"blank in column 2", "x " + std::string(77, 'y'), {true, 77, std::string(77, 'y')}},
        {"blank in column 79", std::string(78, 'x') + " ", {true, 0, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_line_wrap_plan(c.row), c.want) << c.name;
}

platform::ScreenMemory blank_memory(std::uint8_t attr) {
    platform::ScreenMemory m;
    m.fill(Cell{' ', attr});
    return m;
}

Cell& cell(platform::ScreenMemory& m, int col, int row) {
    // Columns and rows count from 1 and the memory runs row after row, 80 cells each: column 80 of
    // row 22 is index 1759.
    return m[static_cast<std::size_t>((row - 1) * 80 + col - 1)];
}

TEST(Redraw, WithoutAnsiSendsTheCharactersOfRows1To23AndStopsAfterColumn78OfRow23) {
    platform::ScreenMemory m = blank_memory(0x1E);
    cell(m, 1, 1).ch = 'A';
    cell(m, 80, 22).ch = 'B';
    cell(m, 78, 23).ch = 'C';
    cell(m, 79, 23).ch = 'X';
    cell(m, 1, 24).ch = 'S';  // the status rows are never sent
    const std::string bytes = redraw_bytes(m, false);
    // Rows 1-22 are 1760 cells, so 1758 blanks lie between 'A' and 'B'; 77 more lead to 'C' in
    // column 78. No line ends are sent between rows, so the receiving terminal has to go on to the
    // next row by itself after column 80.
    EXPECT_EQ(bytes, "A" + std::string(22 * 80 - 2, ' ') + "B" + std::string(77, ' ') + "C");
}

TEST(Redraw, WithAnsiNamesTheColoursFirstAndOnlyWhereTheyChange) {
    platform::ScreenMemory m = blank_memory(0x07);
    for (int col = 1; col <= 3; ++col) cell(m, col, 1) = Cell{static_cast<std::uint8_t>("abc"[col - 1]), 0x0E};
    cell(m, 78, 23) = Cell{'Y', 0x9F};
    cell(m, 79, 23) = Cell{'X', 0x0C};  // beyond the last cell sent: no sequence either
    // The attribute's low bits are translated, since PC and ANSI number the colours differently:
    // 0x0E is bright (1) plus 33, and 0x9F is blink (5), bright, 37 on 44. Each sequence starts
    // with 0 to drop the bright or blink before it. The blanks are 77 cells left in row 1, rows
    // 2-22, and 77 cells of row 23.
    EXPECT_EQ(redraw_bytes(m, true),
              "\x1b[0;1;33;40mabc\x1b[0;37;40m" + std::string(77 + 21 * 80 + 77, ' ') + "\x1b[0;5;1;37;44mY");
    // Black on black in the first cell still names its colours: the screen
    // was cleared in another colour.
    EXPECT_EQ(redraw_bytes(blank_memory(0x00), true), "\x1b[0;30;40m" + std::string(23 * 80 - 2, ' '));
}

class ScreenCopy : public DoorFixture {};

TEST_F(ScreenCopy, SavesAndRestoresARectangleRowAfterRow) {
    // Characters differ from cell to cell and the attribute is the row number, so a copy shifted
    // by a column or a row cannot compare equal.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            screen().at(col, row) = Cell{static_cast<std::uint8_t>('A' + (col + row) % 26),
                                         static_cast<std::uint8_t>(row)};
    const platform::ScreenMemory original = screen().memory;
    // Six columns by two rows. The cells are packed without gaps, so index 6 is the first cell of
    // the second row.
    std::vector<Cell> buffer(12);
    screen_save(5, 2, 10, 3, buffer);
    EXPECT_EQ(buffer[0], screen().at(5, 2));
    EXPECT_EQ(buffer[5], screen().at(10, 2));
    EXPECT_EQ(buffer[6], screen().at(5, 3));

    // Wiping the screen first shows both that the restore writes the rectangle and that it touches
    // nothing outside it.
    screen().memory.fill(Cell{'.', 0x07});
    screen_restore(5, 2, 10, 3, buffer);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const bool inside = col >= 5 && col <= 10 && row >= 2 && row <= 3;
            const Cell want = inside ? original[static_cast<std::size_t>((row - 1) * 80 + col - 1)] : Cell{'.', 0x07};
            EXPECT_EQ(screen().at(col, row), want) << col << "," << row;
        }

    // A rectangle off the screen copies nothing; a short buffer what fits.
    std::vector<Cell> two(2, Cell{'-', 0});
    // Column 81 does not exist, so the whole rectangle is refused; even columns 79 and 80 are not
    // copied.
    screen_save(79, 25, 81, 25, two);
    EXPECT_EQ(two[0], (Cell{'-', 0}));
    // The row has 80 cells and the buffer room for two: the copy stops at the buffer's end.
    screen_save(1, 1, 80, 1, two);
    EXPECT_EQ(two[1], (Cell{'.', 0x07}));
}

// ---------------------------------------------------------------- split screen

class SplitScreenChat : public SysopFixture {
protected:
    platform::Screen local_before;
    platform::Screen caller_before;

    void SetUp() override {
        SysopFixture::SetUp();
        draw_door_screen();
        // Both views are taken after the door's screen is drawn and before any key is typed. A
        // test that draws again must take them again, or expect_back_as_before compares with an
        // outdated screen.
        local_before = screen();
        caller_before = caller_view();
    }
    static std::vector<std::string> rows(int from, int to) {
        std::vector<std::string> r;
        for (int row = from; row <= to; ++row) r.push_back(row_text(row));
        return r;
    }
    // The chat ended and the wait went on to the key after ESC.
    void expect_back_as_before() {
        EXPECT_FALSE(runtime_state.sysop_chat_active);
        EXPECT_TRUE(same_screen(local_before, screen())) << "the console";
        EXPECT_TRUE(same_screen(caller_before, caller_view())) << "the caller's screen";
        EXPECT_EQ(screen().attr, local_before.attr);
    }
};

TEST_F(SplitScreenChat, DrawsTheTwoHalvesAndTheDivider) {
    std::vector<std::string> during;
    std::uint8_t divider_attr = 0, title_attr = 0;
    // Marks where the chat's own bytes begin, since drawing the door's screen has already sent
    // some.
    const std::size_t before = line.sent.size();
    type_keys(f10());
    fake_clock.at(1000, [&] {
        during = rows(1, 23);
        divider_attr = attr_at(1, 11);
        title_attr = attr_at(35, 11);
        EXPECT_TRUE(runtime_state.sysop_chat_active);
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');

    std::string divider(80, '\xCD');
    // Offset 32 is column 33, so the title fills columns 33-45. Column 35, whose colour is
    // checked, is the 'C' of "Chat".
    divider.replace(32, 13, "[ Chat Mode ]");
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(during[static_cast<std::size_t>(row - 1)], row == 11 ? divider : "") << "row " << row;
    EXPECT_EQ(divider_attr, 0x0E);
    EXPECT_EQ(title_attr, 0x0A);
    // These 24 bytes are the clear, the move to row 11, the colour 0x0E and the first divider
    // character.
    EXPECT_EQ(line.sent.substr(before, 24), "\x1b[2J\x1b[11;1H\x1b[0;1;33;40m\xCD");
    expect_back_as_before();
}

TEST_F(SplitScreenChat, SysopsHalfWrapsWordsStartsRowsAndScrollsFromRow10) {
    std::vector<std::string> wrapped, scrolled;
    std::uint8_t sysop_attr = 0;
    int column_after_blank = 0, row_after_blank = 0;
    // Row 1: 79 characters, the last word unfinished; row 3: 79 without a
    // blank; row 4: a blank typed in column 79.
    type_keys(f10() + std::string(70, 'a') + " bcdefghi" + "j" + "\r" + std::string(79, 'k') + "l" +
              std::string(77, 'm') + " ");
    fake_clock.at(1000, [&] {
        // Read before 'n' is typed: the blank in column 79 of row 4 has by itself moved the cursor
        // to the start of row 5.
        column_after_blank = screen().cursor_x;
        row_after_blank = screen().cursor_y;
        type_keys("n");
    });
    fake_clock.at(1500, [&] {
        wrapped = rows(1, 6);
        sysop_attr = attr_at(1, 1);
        // "r10" lands in row 10, the last of the sysop's half. The next Enter moves rows 7-10 up
        // to rows 1-4 and clears the rest, so "after" is in row 5 and the divider stays put.
        type_keys("\rr6\rr7\rr8\rr9\rr10\rafter");
    });
    fake_clock.at(2000, [&] {
        scrolled = rows(1, 12);
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');

    EXPECT_EQ(wrapped, (std::vector<std::string>{std::string(70, 'a'), "bcdefghij", std::string(79, 'k'),
                                                 "l" + std::string(77, 'm'), "n", ""}));
    EXPECT_EQ(column_after_blank, 1);
    EXPECT_EQ(row_after_blank, 5);
    EXPECT_EQ(sysop_attr, 0x0F);
    ASSERT_EQ(scrolled.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(scrolled.begin(), scrolled.begin() + 10),
              (std::vector<std::string>{"r7", "r8", "r9", "r10", "after", "", "", "", "", ""}));
    EXPECT_NE(scrolled[10].find("[ Chat Mode ]"), std::string::npos);
    EXPECT_EQ(scrolled[11], "");
    expect_back_as_before();
}

TEST_F(SplitScreenChat, CallersHalfWrapsAndScrollsFromRow21InLightCyan) {
    std::vector<std::string> wrapped, scrolled;
    std::vector<std::string> caller_sees;
    std::uint8_t carried_attr = 0;
    // The 'j' is the 80th character, so "bcdefghij" moves from row 12 to row 13.
    fake_clock.at(1000, [&] { line.incoming = std::string(70, 'a') + " bcdefghij"; });
    fake_clock.at(2000, [&] {
        wrapped = rows(12, 13);
        // "r21" fills row 21; the Enter after it keeps rows 18-21 as rows 12-15, and typing goes
        // on in row 16.
        line.incoming = "\rr14\rr15\rr16\rr17\rr18\rr19\rr20\rr21\rafter";
    });
    fake_clock.at(3000, [&] {
        scrolled = rows(1, 21);
        carried_attr = attr_at(1, 12);
        const platform::Screen view = caller_view();
        // The caller's view is checked as well, because the moved rows have to be sent to the
        // caller and not just changed on the console.
        for (int row = 12; row <= 16; ++row) caller_sees.push_back(text_of(view, row));
        type_keys("\x1bz");
    });
    type_keys(f10());
    EXPECT_EQ(door_read_key(), 'z');

    EXPECT_EQ(wrapped, (std::vector<std::string>{std::string(70, 'a'), "bcdefghij"}));
    const std::vector<std::string> half{"r18", "r19", "r20", "r21", "after", "", "", "", "", ""};
    ASSERT_EQ(scrolled.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(scrolled.begin() + 11, scrolled.end()), half);
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(scrolled[static_cast<std::size_t>(row - 1)], "") << row;
    EXPECT_EQ(carried_attr, 0x0B);
    EXPECT_EQ(caller_sees, std::vector<std::string>(half.begin(), half.begin() + 5));
    expect_back_as_before();
}

TEST_F(SplitScreenChat, FormFeedsAreIgnoredAndTheCallersControlBytesShowAsDots) {
    std::vector<std::string> seen;
    std::uint8_t q_attr = 0;
    const std::size_t before = line.sent.size();
    type_keys(f10() + "s\x0c" + "t");
    // A whole sequence and Alt with a key are each one ignored key; a lone
    // ESC and a bell are shown.
    fake_clock.at(1000, [&] {
        // The literal is split because 'c' and 'd' are hex digits and would be read as part of the
        // escape before them. Only "c.." is left to see: the form feed, Alt with 'd', the clear
        // sequence and the line feed vanish, while the lone ESC and the bell become dots.
        line.incoming = "\x0c"
                        "c\x1b"
                        "d\x1b[2J\x1b\x07\n";
    });
    // HOME is acted on; the next character, here the caller's, is the sysop's.
    fake_clock.at(2000, [&] { type_keys(extended(sysop_key::home)); });
    fake_clock.at(3000, [&] { line.incoming = "q"; });
    fake_clock.at(4000, [&] {
        seen = {row_text(1), row_text(12)};
        q_attr = attr_at(3, 1);
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');

    EXPECT_EQ(seen, (std::vector<std::string>{"stq", "c.."}));
    // The caller's bell must not come back as a real bell; only its dot is echoed.
    EXPECT_EQ(line.sent.find('\x07', before), std::string::npos);
    EXPECT_EQ(q_attr, 0x0F);
    EXPECT_TRUE(runtime_state.status_help_shown);
    EXPECT_EQ(line.sent.find('\x0c', before), std::string::npos);
    expect_back_as_before();
}

TEST_F(SplitScreenChat, F10IsRefusedWhileTheChatRuns) {
    type_keys(f10() + "a" + f10() + "b\x1bz");
    EXPECT_EQ(door_read_key(), 'z');
    std::size_t draws = 0;
    // The title goes out once each time the split screen is drawn, so a second chat opened by F10
    // would raise the count to 2.
    for (std::size_t at = line.sent.find(" Chat Mode "); at != std::string::npos;
         at = line.sent.find(" Chat Mode ", at + 1))
        ++draws;
    EXPECT_EQ(draws, 1u);
    // 'a' and 'b' follow each other directly, so the F10 between them sent the caller nothing.
    EXPECT_NE(line.sent.find("\x1b[1;1H\x1b[0;1;37;40mab"), std::string::npos);
    expect_back_as_before();
}

TEST_F(SplitScreenChat, ATerminalThatAnswersTheProbeGetsTheSplitScreenWithAnsiForTheChat) {
    // With ANSI off, F10 first asks the caller's terminal for its cursor position. The door's
    // screen is drawn and saved again because SetUp did both before this change.
    caller_info.ansi_enabled = false;
    draw_door_screen();
    local_before = screen();
    std::uint8_t divider_attr = 0;
    type_keys(f10());
    // A cursor position report, the standard answer to "\x1b[6n", arriving well before the probe
    // gives up.
    fake_clock.at(100, [&] { line.incoming = "\x1b[5;1R"; });
    fake_clock.at(6000, [&] {
        divider_attr = attr_at(1, 11);
        type_keys("hi\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');
    EXPECT_NE(line.sent.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(divider_attr, 0x0E);
    EXPECT_NE(line.sent.find("\x1b[11;1H"), std::string::npos);
    // The setting is off again afterwards: the answer allows ANSI for the chat alone.
    EXPECT_FALSE(caller_info.ansi_enabled);
    EXPECT_TRUE(same_screen(local_before, screen()));
}

// ---------------------------------------------------------------- line mode

class LineModeChat : public SysopFixture {
protected:
    platform::Screen local_before;
    void SetUp() override {
        SysopFixture::SetUp();
        // Must come before the drawing, so the saved screen is one made without ANSI. It also
        // makes F10 probe the terminal, and the missing answer leads to line mode.
        caller_info.ansi_enabled = false;
        draw_door_screen();
        local_before = screen();
        type_keys(f10());  // the probe goes unanswered for 3 seconds
    }
};

TEST_F(LineModeChat, BothSidesTypeLinesThatWrapAtColumn80) {
    // Typed after the probe has given up. The row is 70 + 1 + 8 = 79 characters long, so 'c' makes
    // it wrap.
    fake_clock.at(5000, [&] { type_keys("hi\r" + std::string(70, 'a') + " " + std::string(8, 'b') + "c"); });
    fake_clock.at(6000, [&] { line.incoming = " yo\x1b\x1b[2J\x7f!"; });
    std::size_t ended_at = 0;
    fake_clock.at(7000, [&] {
        ended_at = line.sent.size();
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');

    std::string erase;
    // Without cursor sequences the eight 'b's are wiped one at a time by backspace, blank,
    // backspace; then the word is sent again on the new line with its 'c'. Of the caller's bytes,
    // the lone ESC shows as a dot, the clear sequence is dropped, and 0x7F wipes that dot before
    // the '!'.
    for (int i = 0; i < 8; ++i) erase += "\b \b";
    const std::string chat = "\r\nChat mode entered..........\r\n\r\nhi\r\n\r\n" + std::string(70, 'a') + " " +
                             std::string(8, 'b') + erase + " \r\nbbbbbbbbc yo.\b \b!";
    EXPECT_NE(line.sent.find(chat), std::string::npos) << line.sent;
    const std::string tail = line.sent.substr(ended_at);
    EXPECT_EQ(tail.substr(0, 29), "\r\nChat mode ended..........\r\n");
    // The screen comes back without colour or cursor sequences.
    EXPECT_EQ(tail.substr(29), "\f" + redraw_bytes(local_before.memory, false) + " \b");
    // ESC was typed at 7000, so at least a second passes between the end of the chat and the
    // return of the key.
    EXPECT_GE(fake_clock.now_ms, 8000);
    EXPECT_FALSE(runtime_state.sysop_chat_active);
    EXPECT_TRUE(same_screen(local_before, screen(), false));
}

TEST_F(LineModeChat, LostCarrierEndsTheDoorWithoutAMessage) {
    std::size_t sent_at_loss = 0;
    fake_clock.at(5000, [&] {
        line.carrier_on = false;
        // Taken in the same callback that drops the carrier, so a single byte sent afterwards
        // fails the comparison below.
        sent_at_loss = line.sent.size();
    });
    try {
        door_read_key();
        // Without this a normal return would pass unnoticed, as the code is checked only when
        // Halted is thrown.
        ADD_FAILURE() << "the chat went on without carrier";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    EXPECT_EQ(line.sent.size(), sent_at_loss);
    // The loss has to be noticed within two seconds, although neither side types anything.
    EXPECT_LT(fake_clock.now_ms, 7000);
}

TEST_F(LineModeChat, RefreshesTheStatusLineEachMinuteAndKeepsNoInactivityLimit) {
    std::string status;
    // 185 seconds are three whole minutes. Nobody types in that time, so the row shows 3 only if
    // the chat redraws it unasked and does not end for lack of input. It is copied before ESC,
    // while the chat still runs.
    fake_clock.at(185'000, [&] {
        status = row_text(24);
        type_keys("\x1bz");
    });
    EXPECT_EQ(door_read_key(), 'z');
    EXPECT_NE(status.find("Time On  :   3"), std::string::npos) << status;
}

}  // namespace
