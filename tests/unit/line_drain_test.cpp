#include "platform/line_drain.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/line_fd.hpp"

namespace {
using platform::EscapeState;

TEST(LineDrain, WhereTheBytesWrittenStandInASequence) {
    const struct {
        EscapeState from;
        std::string bytes;
        EscapeState after;
        std::size_t rest;  // of "0;37;40mtext" after `bytes`
    } cases[] = {
        {EscapeState::text, "plain text\r\n", EscapeState::text, 0},
        {EscapeState::text, "menu \x1b", EscapeState::escape, 12},  // "0" ends a two-byte sequence
        {EscapeState::text, "\x1b[", EscapeState::csi, 8},
        {EscapeState::text, "\x1b[2J\x1b[H", EscapeState::text, 0},
        {EscapeState::text, "\x1b[0;3", EscapeState::csi, 8},
        {EscapeState::csi, "7;40m", EscapeState::text, 0},
        {EscapeState::escape, "[", EscapeState::csi, 8},
        {EscapeState::text,
         "\x1b"
         "7",
         EscapeState::text, 0},  // a two-byte sequence
        {EscapeState::text, "\x1b[1;23r\xC4", EscapeState::text, 0},
        // An ESC among the parameters starts nothing: the "[" after it ends
        // the sequence, and what follows is text.
        {EscapeState::text, "\x1b[1\x1b[2", EscapeState::text, 0},
        {EscapeState::text, "\x1b[1\x1b", EscapeState::csi, 8},
        {EscapeState::csi, "1m text \x1b", EscapeState::escape, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::escape_state_after(c.from, c.bytes), c.after) << testing::PrintToString(c.bytes);
        EscapeState s = c.from;
        for (char b : c.bytes) s = platform::escape_state_after(s, std::string(1, b));
        EXPECT_EQ(s, c.after) << "byte by byte: " << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(platform::escape_rest(EscapeState::text, "0;37;40mtext"), 0u);
    EXPECT_EQ(platform::escape_rest(EscapeState::csi, "0;37;40mtext"), 8u);
    EXPECT_EQ(platform::escape_rest(EscapeState::escape, "[0mtext"), 3u);
    EXPECT_EQ(platform::escape_rest(EscapeState::escape, "7text"), 1u);
    EXPECT_EQ(platform::escape_rest(EscapeState::csi, "0;37"), 4u);  // not finished yet: all of it
}

// A socket's writer waits until its peer has read everything, and no longer
// than it was given.
TEST(LineDrain, WaitsUntilThePeerHasRead) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string last = "Returning you to the BBS ... \r\n\x1b[0;37;40m";
    ASSERT_EQ(::write(sv[0], last.data(), last.size()), static_cast<ssize_t>(last.size()));
    std::string got(last.size(), '\0');
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::read(sv[1], got.data(), got.size()), static_cast<ssize_t>(got.size()));
    });
    const std::int64_t now = platform::clock().monotonic_ms();
    platform::wait_until_read(sv[0], now, now + 10'000);
    // Not before the reader, who began after 50 ms, took it.
    EXPECT_GE(platform::clock().monotonic_ms(), now + 50);
    reader.join();
    EXPECT_EQ(got, last);

    // Nobody reads: the wait ends at its limit.
    ASSERT_EQ(::write(sv[0], "x", 1), 1);
    const std::int64_t start = platform::clock().monotonic_ms();
    platform::wait_until_read(sv[0], start, start + 100);
    EXPECT_GE(platform::clock().monotonic_ms(), start + 100);
    ::close(sv[0]);
    ::close(sv[1]);
}

// Output dropped while a burst stands half written (a pseudo-terminal whose
// reader stopped, filled to a different point each time): what the reader
// gets in the end never stops inside a sequence.
TEST(LineDrain, DroppedOutputEndsOutsideASequence) {
    std::string pattern;
    for (int i = 0; i < 2000; ++i) pattern += "\x1b[0;37;40mX";
    for (std::size_t fill = 0; fill < 11; ++fill) {
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        auto line = platform::fd_line({slave, slave, true}, {});
        line->send(std::string(fill, 'x'));
        for (int i = 0; i < 4; ++i) line->send(pattern);  // more than the terminal takes
        line->flush();
        line->discard();
        std::string got;
        auto take = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        };
        take();
        line->close();
        take();
        EXPECT_EQ(platform::escape_state_after(EscapeState::text, got), EscapeState::text)
            << "filled with " << fill << ": " << testing::PrintToString(got.substr(got.size() - 12));
        ::close(master);
    }
}

}  // namespace
