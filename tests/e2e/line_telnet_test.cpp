// Telnet on the caller's line: the client's option negotiation is answered
// and never shows on a screen, its Enter is one key, FFh is doubled on the
// way out, and the setting turns all of it off for a BBS that decodes
// telnet itself, or on for a door that is the telnet server itself.
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}
constexpr int IAC = 255, WILL = 251, DO = 253, DONT = 254, SB = 250, SE = 240;

int rows_with(const VirtualTerminal& t, const std::string& text) {
    int n = 0;
    for (int row = 1; row <= t.rows(); ++row) n += t.row_text(row).find(text) != std::string::npos;
    return n;
}

TEST(LineTelnet, NegotiationIsAnsweredAndNeverShows) {
    WiredDoor d(Wiring::door32_telnet);
    ASSERT_TRUE(d.both_show(question));
    // What a client says on connecting, split across writes, then a key.
    d.caller.send(bytes({IAC, DO, 1, IAC, WILL, 31, IAC, SB, 31, 0, 80}));
    d.caller.send(bytes({0, 25, IAC, SE, IAC, WILL, 24, IAC, DO, 3, IAC, 241}) + "y");
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.commands(), bytes({IAC, WILL, 1, IAC, DONT, 31, IAC, DONT, 24, IAC, WILL, 3}));
}

TEST(LineTelnet, EnterIsOneKeyWhateverTheClientSendsAfterCr) {
    for (const std::string& enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
        WiredDoor d(Wiring::door32_telnet);
        ASSERT_TRUE(d.to_chat_mode());
        d.caller.send("hi" + enter);
        ASSERT_TRUE(d.both_show("\u2514> hi"));
        d.door->settle(300);
        // A second byte of the line end would start a second message.
        EXPECT_EQ(rows_with(d.sysop, "[Type Message"), 1) << d.sysop.dump();
    }
}

TEST(LineTelnet, FFhIsOneByteEachWayOnlyWhileTelnetIsOn) {
    const struct {
        const char* name;
        const char* setting;
        std::string shown;  // the echo of a, FFh FFh, b on the sysop's screen
        std::string sent;   // the last bytes on the line
    } cases[] = {
        {"on", nullptr, "\u2514> a\u00A0b",
         "a\xff\xff"
         "b"},
        {"off", "off", "\u2514> a\u00A0\u00A0b",
         "a\xff\xff"
         "b"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> env;
        if (c.setting) env.emplace_back("GABBLERY_TELNET", c.setting);
        WiredDoor d(Wiring::door32_telnet, true, env);
        ASSERT_TRUE(d.to_chat_mode());
        d.caller.send("a\xff\xff"
                      "b");
        ASSERT_TRUE(d.door->wait_for([&] { return d.sysop.contains(c.shown); })) << c.name << "\n" << d.sysop.dump();
        d.door->settle(100);
        // On, the door got one FFh and sends it doubled; off, it got two and
        // sends them as they are. Either way the caller sees what the sysop sees.
        EXPECT_TRUE(d.caller.wire().ends_with(c.sent)) << c.name;
        EXPECT_TRUE(same_rows(d.sysop, d.caller.view())) << c.name;
    }
}

// A subnegotiation that never ends (256 kB without IAC) leaves the caller
// heard: the door gives it up and the caller's next key still answers.
class LineTelnetDialects : public testing::TestWithParam<Dialect> {};

TEST_P(LineTelnetDialects, AnEndlessSubnegotiationLeavesTheCallerHeard) {
    WiredDoor d(Wiring::door32_telnet, true, {}, 1, {}, GetParam());
    ASSERT_TRUE(d.both_show(question));
    d.caller.send(bytes({IAC, SB, 31}));
    const std::string flood(64 * 1024, 'z');
    for (int i = 0; i < 4; ++i) d.caller.send(flood);
    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

INSTANTIATE_TEST_SUITE_P(Dialects, LineTelnetDialects, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

TEST(LineTelnet, TheDoorAsTelnetServerMakesTheFirstOffer) {
    WiredDoor d(Wiring::local_stdio, true, {{"GABBLERY_TELNET", "on"}});
    ASSERT_TRUE(d.both_show(question));
    EXPECT_EQ(d.caller.commands(), bytes({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3}));
    // A client that agrees gets no further talk.
    d.caller.send(bytes({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3}) + "y");
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_EQ(d.caller.commands(), bytes({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3}));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

}  // namespace
}  // namespace e2e
