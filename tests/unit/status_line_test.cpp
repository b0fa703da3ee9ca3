/*
 * Checks the two status rows below the door's window, 24 and 25, by drawing them on the fixture's
 * screen and reading back text, columns and attributes. A test sets the shared caller_info,
 * runtime_state or door_config first and then calls status_line_show, which takes its contents
 * from them. The time tests set fake_clock by hand, both the time of day and the elapsed
 * milliseconds, and compare the whole minutes on and left.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "door_fixture.hpp"
#include "runtime/status_line.hpp"

namespace {
class StatusLine : public DoorFixture {
protected:
    // Column where `text` starts on screen row `row`, 0 when absent.
    static int column_of(int row, const std::string& text) {
        // find counts from 0 and screen columns from 1, so a text at index 1 is in column 2; that
        // leaves 0 free for "absent".
        const auto at = row_text(row).find(text);
        return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
    }
    void start_at(int h, int m, int s) {
        // Puts the time of day at h:m:s when now_ms is 0, the same moment as start_time, so the
        // session begins with no time used. Set now_ms only after this call, which resets it.
        fake_clock.day_start_seconds = h * 3600 + m * 60 + s;
        fake_clock.now_ms = 0;
        runtime_state.start_time = StartTime{static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(m),
                                             static_cast<std::uint16_t>(s)};
    }
};

TEST_F(StatusLine, SpeedTextIsCentredOnColumn55) {
    // Odd lengths centre exactly: "(LOCAL)" covers columns 52-58. Even ones lie half a column to
    // the left: "(2400)" covers 52-57 and "(115200)" 51-58.
    const struct {
        std::int32_t baud;
        const char* text;
        int column;
    } cases[] = {{0, "(LOCAL)", 52}, {2400, "(2400)", 52}, {115200, "(115200)", 51}};
    for (const auto& c : cases) {
        caller_info.baud_rate = c.baud;
        status_line_show(true);
        EXPECT_EQ(column_of(25, c.text), c.column) << c.text;
    }
}

TEST_F(StatusLine, NormalVariantLayout) {
    caller_info.user_name = "Jo Caller";
    caller_info.security_level = -3;
    runtime_state.door_name = "Gabblery";
    status_line_show(true);
    EXPECT_EQ(column_of(24, "Jo Caller"), 2);
    EXPECT_EQ(column_of(24, "Gabblery"), 36);
    EXPECT_EQ(column_of(24, "Time On  :   0"), 66);
    EXPECT_EQ(column_of(25, "Security Level: -3"), 2);
    EXPECT_EQ(column_of(25, "[HOME] For Help"), 33);
    EXPECT_EQ(column_of(25, "Time Left : 60"), 66);
    // The first cell of row 24 and the last of row 25 have the bar's colour, so it reaches both
    // corners.
    EXPECT_EQ(screen().at(1, 24).attr, 0x70);
    EXPECT_EQ(screen().at(80, 25).attr, 0x70);
}

// A number as wide as four columns reaches column 80 of row 25; the status
// window must not scroll, whatever the widths.
TEST_F(StatusLine, WideNumbersAndLongTextsNeverScroll) {
    const std::string long_name(200, 'N');  // more than both rows hold
    const struct {
        std::int16_t allowed;
        const char* name;
        const char* row25_end;
    } cases[] = {{5000, "Jo Caller", "Time Left :5000"},
                 {-500, "Jo Caller", "Time Left :-500"},
                 {32767, "Jo Caller", "Time Left :32767"},
                 {-32768, "Jo Caller", "Time Left :-32768"},
                 {60, long_name.c_str(), "Time Left : 60"}};
    for (const auto& c : cases) {
        caller_info.minutes_allowed = c.allowed;
        caller_info.user_name = c.name;
        runtime_state.door_name = "Gabblery";
        status_line_show(true);
        // The second call draws over the first one's rows, so the wide values must hold for a
        // refresh as well.
        status_line_show(false);
        // Whole, ending in column 80 at the latest.
        const std::string end = c.row25_end;
        // The text starts in column 66 until it is longer than 15 characters, then moves left to
        // end in column 80. "Time Left :5000" still starts in 66, "Time Left :32767" in 65 and
        // "Time Left :-32768" in 64.
        EXPECT_EQ(column_of(25, end), std::min<int>(66, 81 - static_cast<int>(end.size()))) << row_text(25);
        EXPECT_TRUE(row_text(25).ends_with(end)) << row_text(25);
        EXPECT_EQ(row_text(24).substr(1, 2), std::string(c.name).substr(0, 2)) << row_text(24);
        EXPECT_EQ(column_of(25, "Security Level: 0"), 2) << row_text(25);
        EXPECT_EQ(row_text(23), "");
        EXPECT_EQ(screen().at(80, 25).attr, 0x70);
    }
}

TEST_F(StatusLine, RedrawRestoresTheDoorsWindowCursorAndColour) {
    // The status rows lie outside the door's window of rows 1-23. If window, cursor and colour
    // were not put back, the door's next text would appear in the wrong place or colour.
    screen().attr = 0x0E;
    platform::screen_move_cursor(screen(), 12, 7);
    status_line_show(true);
    EXPECT_EQ(screen().window, (platform::Window{1, 1, 80, 23}));
    EXPECT_EQ(platform::screen_where_x(screen()), 12);
    EXPECT_EQ(platform::screen_where_y(screen()), 7);
    EXPECT_EQ(screen().attr, 0x0E);
    EXPECT_NE(screen().cursor_shape, platform::cursor_shape_hidden);
}

TEST_F(StatusLine, HelpVariantAndClearing) {
    caller_info.user_name = "Somebody With A Long Name";
    status_line_show(true);
    runtime_state.status_help_shown = true;
    status_line_show(true);
    EXPECT_EQ(column_of(24, "[F6] Take 5 Minutes"), 2);
    EXPECT_EQ(column_of(24, "[ALT]+[D] Drop To DOS"), 30);
    EXPECT_EQ(column_of(24, "[F9] Quit Door"), 65);
    EXPECT_EQ(column_of(25, "[F7] Give 5 Minutes"), 2);
    EXPECT_EQ(column_of(25, "[F10] Chat Mode"), 30);
    EXPECT_EQ(column_of(24, "Long"), 0);  // cleared first
    // F4 is listed only where door.cfg has option lines: without them the
    // help is as it always was.
    EXPECT_EQ(column_of(25, "[F4] Broadcast"), 0);
    door_config.options.lines_given = true;
    status_line_show(true);
    EXPECT_EQ(column_of(25, "[F4] Broadcast"), 65);
    EXPECT_EQ(column_of(25, "[F10] Chat Mode"), 30);
}

TEST_F(StatusLine, MinutesOnAndLeft) {
    // The session crosses midnight: 23:59:30 plus 100 seconds is one whole minute, although the
    // time of day is now smaller than at the start.
    start_at(23, 59, 30);
    fake_clock.now_ms = 100'000;  // 00:01:10
    EXPECT_EQ(time_on_minutes(), 1);
    start_at(10, 0, 0);
    fake_clock.now_ms = 59'000;
    EXPECT_EQ(time_on_minutes(), 0);
    fake_clock.now_ms = 60'000;
    EXPECT_EQ(time_on_minutes(), 1);
    // Minutes left are not held at zero: 61 minutes used of 60 allowed give -1, and the row shows
    // it.
    fake_clock.now_ms = 61 * 60'000;
    EXPECT_EQ(time_left_minutes(), -1);
    status_line_show(false);
    EXPECT_EQ(column_of(25, "Time Left : -1"), 66);
    EXPECT_EQ(column_of(24, "Time On  :  61"), 66);
}

// Summer time or a corrected clock moves the time of day, not the session.
TEST_F(StatusLine, ClockStepsChangeNoMinutes) {
    for (const int step : {3600, -3600, -30, 86000}) {
        start_at(10, 0, 0);
        fake_clock.now_ms = 90'000;
        // Moves the time of day while now_ms stays at 90 seconds. The minutes must follow the
        // elapsed time: 1 on and 59 left at every step, even one of nearly a day.
        fake_clock.day_start_seconds += step;
        EXPECT_EQ(time_on_minutes(), 1) << step;
        EXPECT_EQ(time_left_minutes(), 59) << step;
    }
    start_at(10, 0, 0);
    // Whole days drop out of the count: 86461 seconds count as 61, which is 1 minute and not 1441.
    fake_clock.now_ms = 86'400'000 + 61'000;  // a whole day and a minute
    EXPECT_EQ(time_on_minutes(), 1);
}
}  // namespace
