// A sysop's terminal smaller than 80 x 25 is told once what it cuts off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "door_fixture.hpp"
#include "platform/size_notice.hpp"

namespace {
// Sizes are given rows first, while the text names columns first: {24, 80} reads "80x24". An empty
// text means nothing is cut off, which covers larger terminals too. Rows and columns are judged
// apart and joined with "and" when both fall short, as 20 x 60 loses rows 21-25 and columns 61-80.
TEST(SizeNotice, NamesWhatIsCutOff) {
    const struct {
        platform::TermSize size;
        const char* text;
    } cases[] = {
        {{25, 80}, ""},
        {{50, 132}, ""},
        {{24, 80}, "\xFE Terminal 80x24 is below 80x25: row 25 (the status line's 2nd row) is cut off"},
        {{23, 80}, "\xFE Terminal 80x23 is below 80x25: rows 24-25 (the status line) are cut off"},
        {{25, 79}, "\xFE Terminal 79x25 is below 80x25: column 80 is cut off"},
        {{20, 60},
         "\xFE Terminal 60x20 is below 80x25: rows 21-25 (the status line and more) and columns 61-80 are cut off"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::size_notice(c.size), c.text) << c.size.cols << "x" << c.size.rows;
}

// Tests shorten the notice; nothing lengthens it.
TEST(SizeNotice, TimeFromTheEnvironment) {
    // Only plain digits from 0 to 10000 are taken. Everything else, including a sign, a leading
    // blank, a trailing letter or a number too long for an integer type, gives the full 10000 ms.
    const struct {
        const char* setting;
        int ms;
    } cases[] = {{nullptr, 10'000},
                 {"", 10'000},
                 {"1500", 1500},
                 {"0", 0},
                 {"10000", 10'000},
                 {"10001", 10'000},
                 {"99999999999999999999", 10'000},
                 {"-5", 10'000},
                 {"15x", 10'000},
                 {" 15", 10'000}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::size_notice_time(c.setting), c.ms) << (c.setting ? c.setting : "unset");
}

class SizeNoticeConsole : public DoorFixture {
protected:
    // Not owned: attach() moves the terminal into the console, so this pointer is good only until
    // the next console_attach.
    platform::MemoryTerminal* terminal = nullptr;
    void attach(platform::TermSize size) {
        auto t = std::make_unique<platform::MemoryTerminal>();
        // The size must be set before attaching, because the notice is expected in the output at
        // once, with no flush between.
        t->term_size = size;
        terminal = t.get();
        platform::console_attach(std::move(t), false);
    }
    void TearDown() override {
        platform::console_attach(nullptr, false);
        DoorFixture::TearDown();
    }
};

// Shown over the bottom rows for a while, then the door's own rows come
// back, and the notice never returns.
TEST_F(SizeNoticeConsole, ShownOnceForAWhile) {
    const std::string status = "Status row one";
    for (std::size_t i = 0; i < status.size(); ++i)
        screen().at(static_cast<int>(i) + 2, 24) = platform::Cell{static_cast<std::uint8_t>(status[i]), 0x70};
    attach({24, 80});
    EXPECT_NE(terminal->output.find("Terminal 80x24 is below 80x25"), std::string::npos);
    EXPECT_EQ(terminal->output.find(status), std::string::npos);  // under the notice
    terminal->output.clear();
    // One second short of the end nothing at all is written, so the notice is not repeated on each
    // flush.
    fake_clock.now_ms += platform::size_notice_ms - 1000;
    platform::console_flush();
    EXPECT_EQ(terminal->output, "");
    fake_clock.now_ms += 1000;
    platform::console_flush();
    EXPECT_EQ(terminal->output.find("Terminal"), std::string::npos);
    EXPECT_NE(terminal->output.find(status), std::string::npos);  // the row comes back
    terminal->output.clear();
    fake_clock.now_ms += platform::size_notice_ms;
    // A changed cell gives the flush something to draw.
    screen().at(1, 1).ch = 'x';
    platform::console_flush();
    EXPECT_EQ(terminal->output.find("Terminal"), std::string::npos);
}

TEST_F(SizeNoticeConsole, NothingOnAFullSizeTerminal) {
    attach({25, 80});
    EXPECT_EQ(terminal->output.find("Terminal"), std::string::npos);
}
}  // namespace
