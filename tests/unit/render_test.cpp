/*
 * Tests the renderer by playing its bytes into a model terminal and comparing the resulting cells,
 * or the bytes themselves, with the screen. Session ties one RenderState to one FakeTerminal:
 * render_begin is fed first, then each frame's output in order, because a frame holds only what
 * changed since the state last drew. FakeTerminal splits the bytes into sequences, line feeds and
 * text, and reports what a real terminal might show differently. Tests of resizing and restarting
 * feed a new terminal from a used state, so that cells wrongly taken as already drawn stand out.
 */
#include "platform/render.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/cp437.hpp"

namespace {

using platform::Cell;
using platform::RenderState;
using platform::Screen;
using platform::TermSize;

// A terminal that understands exactly what the renderer may send and fails
// the test on anything else: an unknown sequence, a cursor position outside
// the clip, a glyph written while a deferred wrap is pending, or a glyph
// written outside the clip.
struct FakeTerminal {
    TermSize size;
    // The part both the screen and the terminal have; a 30 by 100 terminal still clips to 25 by
    // 80.
    TermSize clip;
    std::vector<Cell> grid;
    int row = 1, col = 1;
    // Set by a glyph in the last column, where the cursor stays put; a positioning, new margins or
    // a line feed clears it.
    bool wrap_pending = false;
    int attr = -1;  // -1: the terminal's default colours
    bool cursor_visible = true;
    // Only ESC[...H counts as a positioning; the homing that comes with new margins does not.
    int positionings = 0, sgrs = 0, glyphs = 0;

    // The grid starts as question marks with attribute 0, which sample_screen never uses, so a
    // cell that was never drawn fails the comparison.
    explicit FakeTerminal(TermSize s)
        : size(s),
          clip{std::min(s.rows, platform::screen_rows), std::min(s.cols, platform::screen_cols)},
          grid(static_cast<std::size_t>(s.rows * s.cols), Cell{'?', 0x00}) {}

    // Columns and rows count from 1, and a row is as wide as the terminal, not the clip: on 100
    // columns, column 1 of row 2 is index 100.
    Cell at(int c, int r) const { return grid[static_cast<std::size_t>((r - 1) * size.cols + (c - 1))]; }

    int margin_top = 0, margin_bottom = 0;  // 0: the whole screen
    int scrolls = 0;

    void feed(const std::string& out) {
        std::size_t i = 0;
        while (i < out.size()) {
            if (out[i] == '\x1b')
                i = sequence(out, i);
            else if (out[i] == '\n')
                i = line_feed(i);
            else
                i = text(out, i);
        }
    }

    // Only at the bottom margin of a scrolling region, as the renderer uses it.
    std::size_t line_feed(std::size_t i) {
        EXPECT_NE(margin_top, 0) << "line feed outside a scrolling region";
        EXPECT_EQ(row, margin_bottom) << "line feed above the bottom margin";
        // The checks above let the test run on, so this keeps the copy below from running with
        // unset margins, where row 0 would index before the grid.
        if (margin_top == 0 || row != margin_bottom) return i + 1;
        // Works downwards so that each row is copied from one not yet overwritten; whole terminal
        // rows move, whatever window the screen scrolled.
        for (int r = margin_top; r < margin_bottom; ++r)
            for (int c = 1; c <= size.cols; ++c)
                grid[static_cast<std::size_t>((r - 1) * size.cols + (c - 1))] = at(c, r + 1);
        // Marks the new row with a filler rather than blanks, so a frame that counts on the
        // terminal to clear it fails.
        for (int c = 1; c <= size.cols; ++c)
            grid[static_cast<std::size_t>((margin_bottom - 1) * size.cols + (c - 1))] = Cell{'#', 0x00};
        ++scrolls;
        wrap_pending = false;
        return i + 1;
    }

    std::size_t sequence(const std::string& out, std::size_t i) {
        EXPECT_LT(i + 1, out.size());
        EXPECT_EQ(out[i + 1], '[') << "at " << i;
        // Digits, semicolons and question marks are parameters; the first other byte ends the
        // sequence and names it.
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?')) ++j;
        if (j >= out.size()) {
            ADD_FAILURE() << "unterminated sequence";
            // This is the end of the string, so feed stops here.
            return j;
        }
        const std::string params = out.substr(i + 2, j - i - 2);
        control(params, out[j]);
        return j + 1;
    }

    // Splits at semicolons, starting from one zero: "5;10" gives 5 and 10, and an empty string
    // gives a single 0, which is why callers check for empty parameters themselves.
    static std::vector<int> numbers(const std::string& p) {
        std::vector<int> v{0};
        for (char ch : p) {
            if (ch == ';')
                v.push_back(0);
            else
                v.back() = v.back() * 10 + (ch - '0');
        }
        return v;
    }

    // Returns nothing because ASSERT macros need a void function; a failed one leaves only this
    // call, and feed carries on with the next bytes.
    void control(const std::string& params, char final) {
        if (params == "?25" && (final == 'h' || final == 'l')) {
            cursor_visible = final == 'h';
        } else if (final == 'H') {
            auto v = numbers(params);
            if (params.empty()) v = {1, 1};
            ASSERT_EQ(v.size(), 2u) << params;
            row = v[0], col = v[1];
            EXPECT_TRUE(row >= 1 && row <= clip.rows && col >= 1 && col <= clip.cols)
                << "cursor sent to " << row << ";" << col;
            wrap_pending = false;
            ++positionings;
        } else if (final == 'm') {
            sgr(numbers(params));
        } else if (final == 'r') {
            const auto v = numbers(params);
            if (params.empty()) {
                margin_top = margin_bottom = 0;
            } else {
                ASSERT_EQ(v.size(), 2u) << params;
                // A region needs at least two rows, and it must lie inside the clip.
                EXPECT_TRUE(v[0] >= 1 && v[0] < v[1] && v[1] <= clip.rows) << params;
                margin_top = v[0], margin_bottom = v[1];
            }
            row = col = 1;  // setting the margins homes the cursor
            wrap_pending = false;
        } else if (params == "2" && final == 'J') {
            // Erased cells get attribute 0, so a blank in 07h still differs from them and has to
            // be drawn; the cursor stays where it was.
            std::fill(grid.begin(), grid.end(), Cell{' ', 0x00});
        } else {
            ADD_FAILURE() << "unexpected sequence ESC [" << params << final;
        }
    }

    void sgr(const std::vector<int>& v) {
        ++sgrs;
        // A bare reset brings back the default colours, and text reports any glyph written before
        // a full colour sequence follows.
        if (v == std::vector<int>{0}) {
            attr = -1;
            return;
        }
        // Only the renderer's full form: reset, foreground, background, blink.
        ASSERT_TRUE(v.size() == 3 || (v.size() == 4 && v[3] == 5));
        ASSERT_EQ(v[0], 0);
        // ANSI and PC numbering swap red with blue and yellow with cyan: ANSI 1 is PC 4, and ANSI
        // 3 is PC 6.
        static const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        const bool bright = v[1] >= 90;
        const int fg = v[1] - (bright ? 90 : 30), bg = v[2] - 40;
        ASSERT_TRUE(fg >= 0 && fg < 8 && bg >= 0 && bg < 8);
        // Rebuilds the attribute byte: 0;91;40;5 is bright ANSI 1, so PC 4 plus 8 gives 0Ch,
        // background 0 adds nothing and blink adds 80h, making 8Ch.
        attr = pc_of_ansi[fg] | (bright ? 8 : 0) | (pc_of_ansi[bg] << 4) | (v.size() == 4 ? 0x80 : 0);
    }

    std::size_t text(const std::string& out, std::size_t i) {
        const auto b0 = static_cast<unsigned char>(out[i]);
        // The lead byte gives the UTF-8 length, and the mask below drops its length bits: E2 94 80
        // takes 2 from E2, then 14h and 0 from the others, giving U+2500.
        const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t u = n == 1 ? b0 : b0 & (0x7F >> n);
        for (std::size_t k = 1; k < n && i + k < out.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        const auto ch = platform::unicode_to_cp437(u);
        EXPECT_TRUE(ch.has_value()) << "no CP437 glyph for U+" << std::hex << static_cast<unsigned>(u);
        EXPECT_GE(u, 0x20u) << "control byte sent as text";
        EXPECT_FALSE(wrap_pending) << "glyph written after the last column without repositioning";
        EXPECT_TRUE(row >= 1 && row <= clip.rows && col >= 1 && col <= clip.cols)
            << "glyph written at " << row << ";" << col;
        EXPECT_NE(attr, -1) << "glyph written in the terminal's default colours";
        // Bounded by the terminal, not the clip, so a glyph outside the clip is reported above and
        // still recorded without leaving the grid.
        if (row >= 1 && row <= size.rows && col >= 1 && col <= size.cols)
            grid[static_cast<std::size_t>((row - 1) * size.cols + (col - 1))] = Cell{ch.value_or('?'),
                                                                                     static_cast<std::uint8_t>(attr)};
        ++glyphs;
        // The wrap depends on the terminal's own width: on 100 columns a glyph in column 80 simply
        // moves the cursor to 81.
        if (col == size.cols)
            wrap_pending = true;
        else
            ++col;
        return i + n;
    }

    // The clip area shows the screen, byte 0 drawn as a blank.
    void expect_shows(const Screen& s) const {
        // Cells outside the clip are not compared; a glyph landing there has already failed in
        // text.
        for (int r = 1; r <= clip.rows; ++r)
            for (int c = 1; c <= clip.cols; ++c) {
                Cell want = s.at(c, r);
                if (want.ch == 0) want.ch = ' ';
                ASSERT_EQ(at(c, r), want) << "cell " << c << "," << r;
            }
    }
};

Screen sample_screen() {
    Screen s;
    // Characters run through all byte values, 0 included (column 16 of row 3 is 256 % 256).
    // Attributes run from 8 to 255 without wrapping, and neighbours in a row differ, so each cell
    // needs its own colour sequence.
    for (int r = 1; r <= platform::screen_rows; ++r)
        for (int c = 1; c <= platform::screen_cols; ++c)
            s.at(c, r) = Cell{static_cast<std::uint8_t>((r * 80 + c) % 256), static_cast<std::uint8_t>(r * 7 + c)};
    return s;
}

// Takes the terminal over and draws the first frame.
struct Session {
    RenderState state;
    FakeTerminal term;
    explicit Session(TermSize size = {}) : term(size) {
        term.feed(platform::render_begin(state));
        // Leaves out what taking over cost, so the tests count positionings and colour sequences
        // of their frames only.
        term.positionings = term.sgrs = 0;
    }
    // Output must reach the terminal before the next frame, since the state already takes it as
    // shown; the bytes come back for exact comparison.
    std::string frame(const Screen& s) {
        const std::string out = platform::render_frame(state, s, term.size);
        term.feed(out);
        return out;
    }
};

TEST(RenderSgr, AttributesToSequences) {
    // Low four bits are the foreground, the next three the background, the top one blink: 1Eh is
    // bright PC 6, so 93, on PC 1, so 44.
    const struct {
        std::uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[0;37;40m"}, {0x0F, "\x1b[0;97;40m"}, {0x8C, "\x1b[0;91;40;5m"},
        {0x1E, "\x1b[0;93;44m"}, {0x00, "\x1b[0;30;40m"}, {0x70, "\x1b[0;30;47m"},
        {0x41, "\x1b[0;34;41m"}, {0x36, "\x1b[0;33;46m"}, {0xFF, "\x1b[0;97;47;5m"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::attr_to_sgr(c.attr), c.sgr) << int(c.attr);
}

TEST(RenderFrame, FirstFrameDrawsEveryCell) {
    const Screen s = sample_screen();
    Session t;
    t.frame(s);
    t.term.expect_shows(s);
    EXPECT_EQ(t.term.glyphs, 80 * 25);
}

TEST(RenderFrame, SgrOnlyWhereTheAttributeChanges) {
    Screen s;
    s.at(40, 3) = Cell{'X', 0x1E};
    s.at(41, 3) = Cell{'Y', 0x1E};
    Session t;
    t.frame(s);
    t.term.expect_shows(s);
    EXPECT_EQ(t.term.sgrs, 3);  // 07h, 1Eh, 07h
}

TEST(RenderFrame, UnchangedFrameSendsNothing) {
    const Screen s = sample_screen();
    Session t;
    t.frame(s);
    EXPECT_EQ(t.frame(s), "");
    Screen hidden = s;
    // Hiding the cursor costs one sequence in the next frame; repeating the same hidden screen
    // must then cost nothing.
    hidden.cursor_shape = platform::cursor_shape_hidden;
    t.frame(hidden);
    EXPECT_EQ(t.frame(hidden), "");
}

TEST(RenderFrame, OneChangedCellIsOnePositioningAndTheGlyph) {
    Screen s;
    s.cursor_x = 11, s.cursor_y = 5;  // where the terminal cursor lands after the write
    Session t;
    t.frame(s);
    // C4h is U+2500, three bytes in UTF-8. No colour sequence is expected, as the first frame
    // ended in 07h.
    s.at(10, 5) = Cell{0xC4, 0x07};
    EXPECT_EQ(t.frame(s), "\x1b[5;10H\xE2\x94\x80");
    t.term.expect_shows(s);
}

TEST(RenderFrame, CursorReturnsToTheScreenCursor) {
    Screen s;
    s.cursor_x = 1, s.cursor_y = 1;
    Session t;
    t.frame(s);
    s.at(10, 5) = Cell{'A', 0x07};
    s.cursor_x = 3, s.cursor_y = 7;
    EXPECT_EQ(t.frame(s), "\x1b[5;10HA\x1b[7;3H");
}

TEST(RenderFrame, ShortGapIsResentLongGapIsSkipped) {
    // Each gap starts at column 11. Up to column 17 it is 6 cells against the 7 bytes of
    // ESC[5;17H, so it is resent; at 18 the two are equal and the positioning wins.
    const struct {
        int second_col;
        std::uint8_t gap_attr;
        const char* out;
    } cases[] = {
        {12, 0x07, "\x1b[5;10HA.B"},           // one cell of gap beats ESC[5;12H
        {17, 0x07, "\x1b[5;10HA......B"},      // six bytes still beat seven
        {18, 0x07, "\x1b[5;10HA\x1b[5;18HB"},  // seven cost as much as ESC[5;18H
        {12, 0x1E, "\x1b[5;10HA\x1b[5;12HB"},  // the gap would need other colours
    };
    for (const auto& c : cases) {
        Screen s;
        for (int col = 1; col <= 80; ++col) s.at(col, 5) = Cell{'.', 0x07};
        for (int col = 11; col < c.second_col; ++col) s.at(col, 5).attr = c.gap_attr;
        // The cursor rests right after the B, so no closing positioning blurs the comparison.
        s.cursor_x = c.second_col + 1, s.cursor_y = 5;
        Session t;
        t.frame(s);
        s.at(10, 5).ch = 'A';
        s.at(c.second_col, 5).ch = 'B';
        EXPECT_EQ(t.frame(s), c.out) << c.second_col;
        t.term.expect_shows(s);
    }
}

TEST(RenderFrame, ClipsToASmallTerminal) {
    const Screen s = sample_screen();
    Session t({20, 60});
    t.frame(s);  // FakeTerminal fails on any address or glyph past row 20 / column 60
    t.term.expect_shows(s);
    EXPECT_EQ(t.term.glyphs, 60 * 20);
    EXPECT_EQ(t.term.positionings, 19 + 1);  // each row after a last-column write, then the cursor
}

TEST(RenderFrame, WiderTerminalNeedsNoRepositioningAfterColumn80) {
    const Screen s = sample_screen();
    Session wide({30, 100});
    wide.frame(s);
    wide.term.expect_shows(s);
    EXPECT_EQ(wide.term.positionings, 24 + 1);  // each row start after the first, then the cursor
}

TEST(RenderFrame, RandomEditsKeepTheTerminalInStep) {
    for (const TermSize size : {TermSize{25, 80}, TermSize{20, 60}, TermSize{30, 100}, TermSize{24, 80}}) {
        // A fixed seed, so a failing frame number points to the same edits on the next run.
        std::mt19937 rng(1234);
        Screen s = sample_screen();
        Session t(size);
        t.frame(s);
        for (int f = 0; f < 200; ++f) {
            const int edits = static_cast<int>(rng() % 40);
            for (int e = 0; e < edits; ++e) {
                // Edits cover the whole 80 by 25 screen, also on smaller terminals, where changes
                // outside the clip must not produce output there.
                const int col = 1 + static_cast<int>(rng() % 80), row = 1 + static_cast<int>(rng() % 25);
                // Few attributes, so that runs and resends happen.
                s.at(col, row) = Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(0x07 + rng() % 3)};
            }
            s.cursor_x = 1 + static_cast<int>(rng() % 80), s.cursor_y = 1 + static_cast<int>(rng() % 25);
            s.cursor_shape = rng() % 5 == 0 ? platform::cursor_shape_hidden : platform::cursor_shape_normal;
            t.frame(s);
            ASSERT_NO_FATAL_FAILURE(t.term.expect_shows(s)) << "frame " << f << " size " << size.cols;
            const bool inside = s.cursor_y <= t.term.clip.rows && s.cursor_x <= t.term.clip.cols;
            const bool visible = inside && s.cursor_shape != platform::cursor_shape_hidden;
            ASSERT_EQ(t.term.cursor_visible, visible) << "frame " << f;
            // A hidden cursor may be left anywhere, so its place is checked only while it shows.
            if (visible) {
                ASSERT_EQ(t.term.row, s.cursor_y);
                ASSERT_EQ(t.term.col, s.cursor_x);
                // After a glyph in the last column, row and column can already match while a wrap
                // is pending, so the cursor must still be positioned there explicitly.
                ASSERT_FALSE(t.term.wrap_pending);
            }
        }
    }
}

// A window that scrolled is scrolled on the terminal, and only the rows it
// brought in are sent; where the terminal cannot show the scroll as it was
// (a narrower window, a narrower terminal, more lines than the window
// holds, or two kinds of scroll), every changed cell is sent as before.
TEST(RenderFrame, AScrolledWindowIsScrolledOnTheTerminal) {
    struct Case {
        const char* what;
        platform::Window window;
        int lines;
        TermSize size;
        bool scrolls;
    };
    // In the last case rows 3 to 6 are four rows and four lines scroll, so no old row is left to
    // keep.
    const Case cases[] = {
        {"one line", {1, 1, 80, 23}, 1, {25, 80}, true},
        {"three lines", {1, 1, 80, 23}, 3, {25, 80}, true},
        {"a window of part of the width", {1, 1, 40, 23}, 1, {25, 80}, false},
        {"a terminal narrower than the screen", {1, 1, 80, 23}, 1, {25, 60}, false},
        {"a terminal shorter than the window", {1, 1, 80, 23}, 1, {20, 80}, false},
        {"more lines than the window holds", {1, 3, 80, 6}, 4, {25, 80}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s = sample_screen();
        Session t(c.size);
        t.frame(s);
        // Frames take the screen as const and cannot clear this record; emptying it here leaves
        // only the scrolls made below.
        s.scrolled = {};
        platform::screen_set_window(s, c.window.left, c.window.top, c.window.right, c.window.bottom);
        for (int i = 0; i < c.lines; ++i) platform::screen_scroll_up(s);
        // Text in a row that scrolled in, so the frame must draw new content on top of the scroll.
        s.at(1, c.window.bottom) = Cell{'N', 0x1E};
        const std::string out = t.frame(s);
        t.term.expect_shows(s);
        // One line feed per scrolled line, or none at all when the frame falls back to sending
        // cells.
        EXPECT_EQ(t.term.scrolls, c.scrolls ? c.lines : 0);
        if (c.scrolls) {
            // For one line the limit is 960 bytes, while resending the 22 kept rows would take at
            // least 1760 for the glyphs alone.
            EXPECT_LT(out.size(), static_cast<std::size_t>(c.lines + 1) * 80 * 6) << "rows resent";
        }
        EXPECT_EQ(t.term.margin_top, 0) << "margins left set";
    }
    // Two kinds of scroll before one frame: every changed cell.
    Screen s = sample_screen();
    Session t;
    t.frame(s);
    // Both windows span the full width, so width is not what rules out a terminal scroll here.
    platform::screen_set_window(s, 1, 1, 80, 23);
    platform::screen_scroll_up(s);
    platform::screen_set_window(s, 1, 5, 80, 10);
    platform::screen_scroll_up(s);
    t.frame(s);
    t.term.expect_shows(s);
    EXPECT_EQ(t.term.scrolls, 0);
}

TEST(RenderFrame, ResizeRedrawsEverything) {
    const Screen s = sample_screen();
    RenderState state;
    platform::render_begin(state);
    // The output is dropped, but the state now counts those 20 by 60 cells as drawn.
    platform::render_frame(state, s, {20, 60});
    // The new size alone must force the redraw, with no render_begin in between; cells sent only
    // as changes would leave question marks here.
    FakeTerminal grown({25, 80});
    grown.feed(platform::render_frame(state, s, {25, 80}));
    grown.expect_shows(s);
}

TEST(RenderFrame, BeginForcesAFullRedraw) {
    const Screen s = sample_screen();
    Session t;
    t.frame(s);
    // Called on a state that has already drawn the same screen; unless it forgets that frame, the
    // next one would send nothing to the fresh terminal.
    const std::string begin = platform::render_begin(t.state);
    EXPECT_NE(begin.find("\x1b[2J"), std::string::npos);
    FakeTerminal fresh({25, 80});
    fresh.feed(begin);
    fresh.feed(platform::render_frame(t.state, s, {25, 80}));
    fresh.expect_shows(s);
}

TEST(RenderCursor, HiddenShapeAndOutsideClipHideIt) {
    Screen s;
    Session t({20, 60});
    t.frame(s);
    EXPECT_TRUE(t.term.cursor_visible);

    s.cursor_shape = platform::cursor_shape_hidden;
    EXPECT_EQ(t.frame(s), "\x1b[?25l");

    s.cursor_shape = platform::cursor_shape_normal;
    s.cursor_x = 10, s.cursor_y = 22;  // below the 20-row terminal
    EXPECT_EQ(t.frame(s), "");         // still hidden: nothing to send

    // Row 20 is the last one inside the clip, so the cursor shows again and is then positioned.
    s.cursor_y = 20;
    EXPECT_EQ(t.frame(s), "\x1b[?25h\x1b[20;10H");
}

TEST(RenderCursor, FirstFrameStatesVisibility) {
    Screen s;
    RenderState state;
    platform::render_begin(state);
    const std::string out = platform::render_frame(state, s, {25, 80});
    // Nothing is known of the terminal's cursor at the start, so even the ordinary visible state
    // has to be sent.
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

TEST(RenderEnd, CursorGoesBelowTheLastUsedRow) {
    // The cursor goes one row below the last used one, so 10 gives 11. With row 25 used on 25 rows
    // there is none below, so it goes to the bottom row and CR LF scrolls.
    const struct {
        int content_row;  // 0: blank screen
        std::uint8_t attr;
        TermSize size;
        const char* tail;
    } cases[] = {
        {0, 0x07, {25, 80}, "\x1b[1;1H"},       {10, 0x07, {25, 80}, "\x1b[11;1H"},
        {10, 0x17, {25, 80}, "\x1b[11;1H"},      // a coloured blank counts as used
        {25, 0x07, {25, 80}, "\x1b[25;1H\r\n"},  // past the bottom: scroll once
        {25, 0x07, {30, 80}, "\x1b[26;1H"},     {20, 0x07, {20, 60}, "\x1b[20;1H\r\n"},
        {22, 0x07, {20, 60}, "\x1b[1;1H"},  // content only outside the clip
    };
    for (const auto& c : cases) {
        Screen s;
        // A coloured case writes a space, so that the colour alone has to make the row count as
        // used.
        if (c.content_row)
            s.at(5, c.content_row) = Cell{c.attr == 0x07 ? std::uint8_t{'x'} : std::uint8_t{' '}, c.attr};
        // The screen and size are all it gets, so the reset and the shown cursor come first
        // whatever the frames left behind.
        EXPECT_EQ(platform::render_end(s, c.size), std::string("\x1b[0m\x1b[?25h") + c.tail)
            << "row " << c.content_row << " rows " << c.size.rows;
    }
}

}  // namespace
