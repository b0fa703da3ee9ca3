// The receive ring: XON and XOFF never reach the door, every other byte
// releases XOFF, and a full ring drops the newest byte.
#include <gtest/gtest.h>

#include <string>

#include "runtime/serial_ring.hpp"

using namespace runtime;

namespace {
std::string take_all(ReceiveRing& r) {
    std::string out;
    while (ring_ready(r)) out += static_cast<char>(ring_take(r));
    return out;
}

TEST(SerialRing, FlowControlBytes) {
    const struct {
        const char* name;
        std::string in;
        bool xon_xoff;
        std::string read;
        bool xoff_after;
    } cases[] = {
        {"XOFF is consumed and holds", "ab\x13", true, "ab", true},
        {"XON releases", "\x13\x11", true, "", false},
        {"any other byte releases and is kept", "\x13z", true, "z", false},
        {"a NUL releases too", std::string("\x13\0", 2), true, std::string("\0", 1), false},
        {"XON alone changes nothing", "\x11q", true, "q", false},
        {"last word wins", "\x13\x11\x13", true, "", true},
        {"setting off: both are data", "\x13\x11", false, "\x13\x11", false},
    };
    for (const auto& c : cases) {
        ReceiveRing r;
        r.xon_xoff = c.xon_xoff;
        for (char ch : c.in) ring_receive(r, static_cast<std::uint8_t>(ch));
        EXPECT_EQ(r.xoff, c.xoff_after) << c.name;
        EXPECT_EQ(take_all(r), c.read) << c.name;
    }
}

TEST(SerialRing, EmptyRingYields255AndStaysEmpty) {
    ReceiveRing r;
    EXPECT_FALSE(ring_ready(r));
    EXPECT_EQ(ring_take(r), 255);
    EXPECT_EQ(r.head, 0);
    EXPECT_FALSE(ring_ready(r));
}

TEST(SerialRing, HoldsAtMost1023AndDropsTheNewestWhenFull) {
    ReceiveRing r;
    r.head = r.tail = 1000;  // the indices wrap past 1023 on the way
    for (int i = 0; i < 1030; ++i) ring_receive(r, static_cast<std::uint8_t>(32 + i % 200));
    EXPECT_EQ(r.overruns, 7u);
    std::string got = take_all(r);
    ASSERT_EQ(got.size(), 1023u);
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(static_cast<std::uint8_t>(got[i]), 32 + i % 200) << i;
    // A dropped byte still releases XOFF; XOFF itself never needs room.
    ring_receive(r, xoff);
    for (int i = 0; i < 1023; ++i) ring_receive(r, 'a');
    EXPECT_FALSE(r.xoff);
    ring_receive(r, xoff);
    EXPECT_TRUE(r.xoff);
    ring_receive(r, 'b');
    EXPECT_FALSE(r.xoff);
    EXPECT_EQ(r.overruns, 8u);
}
}  // namespace
