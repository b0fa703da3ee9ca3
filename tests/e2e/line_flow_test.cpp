// XON/XOFF from the caller: 13h stops the door's output, on the line, until
// 11h or any other byte arrives; neither byte reaches the door.
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";

struct LineFlow : testing::TestWithParam<const char*> {};

TEST_P(LineFlow, XoffHoldsTheScreenUntilTheCallerReleasesIt) {
    WiredDoor d(Wiring::stdio);
    ASSERT_TRUE(d.both_show(question));
    d.caller.send("\x13");
    d.door->settle(100);
    const std::size_t held_at = d.caller.screen().raw().size();
    d.sysop.send("y");  // the sysop answers for the caller: the door writes the next screen
    d.door->settle(500);
    EXPECT_EQ(d.caller.screen().raw().size(), held_at) << "output went on under XOFF";
    EXPECT_FALSE(d.caller.view().contains(alias_question));

    d.caller.send(GetParam());
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

INSTANTIATE_TEST_SUITE_P(Releases, LineFlow, testing::Values("\x11", "x"),
                         [](const auto& p) { return std::string(p.param[0] == 0x11 ? "Xon" : "AnyOtherByte"); });

TEST(LineFlow, XonAndXoffNeverReachTheDoor) {
    WiredDoor d(Wiring::tty);
    ASSERT_TRUE(d.to_chat_mode());
    // The line editor stores and echoes control characters, so a 13h or 11h
    // that got through would show on the sysop's screen as a glyph.
    d.caller.send("a\x13\x11"
                  "b\x13"
                  "c");
    ASSERT_TRUE(d.both_show("\u2514> abc"));
    const int row = d.sysop.find_row("\u2514> ");
    EXPECT_EQ(d.sysop.row_text(row), "\u2514> abc") << d.sysop.dump();
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

}  // namespace
}  // namespace e2e
