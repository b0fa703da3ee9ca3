// The caller's character set on the real door: callers whose terminals take
// CP437 or UTF-8, set by a door.cfg option line, by GABBLERY_CHARSET, or
// found out by asking the terminal, in both dialects. The caller picks a
// name with a letter beyond ASCII and opens the who list, whose box is
// drawn in CP437's line characters.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

struct Case {
    const char* name;
    std::string option_lines;
    std::vector<std::pair<std::string, std::string>> env;
    Encoding terminal;
    bool answers;  // the terminal answers a cursor-position request
    bool utf8;     // what the door should send
    Wiring wiring = Wiring::stdio;
};

const Case cases[] = {
    {"Cp437ByDefault", "", {}, Encoding::cp437, true, false},
    {"Utf8Line", "charset = utf8\r\n", {}, Encoding::utf8, false, true},
    {"AutoAndAUtf8TerminalAnswers", "Charset=AUTO\r\n", {}, Encoding::utf8, true, true},
    {"AutoAndACp437TerminalAnswers", "charset = auto\r\n", {}, Encoding::cp437, true, false},
    {"AutoAndNoAnswer", "charset = auto\r\n", {}, Encoding::cp437, false, false},
    {"TheEnvironmentWinsOverTheLine",
     "charset = cp437\r\n",
     {{"GABBLERY_CHARSET", "utf8"}},
     Encoding::utf8,
     false,
     true},
    // Telnet's commands and FFh doubling work on the translated bytes.
    {"Utf8OverTelnet", "charset = utf8\r\n", {}, Encoding::utf8, false, true, Wiring::door32_telnet},
    {"AutoOverTelnet", "charset = auto\r\n", {}, Encoding::utf8, true, true, Wiring::door32_telnet},
};

struct CallerCharsets : testing::TestWithParam<std::tuple<Case, Dialect>> {};

TEST_P(CallerCharsets, TheCallerTypesAndSeesWhatTheSysopSees) {
    const auto& [c, dialect] = GetParam();
    WiredDoor d(c.wiring, true, c.env, 1, {}, dialect, c.option_lines);
    d.caller.set_terminal(c.terminal, c.answers);
    // Bounded: an unanswered question delays the first screen by seconds.
    ASSERT_TRUE(d.both_show(question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show("Please select your username"));
    d.caller.send("3");
    d.door->settle(100);
    // "Zoë" as the caller's terminal types it.
    d.caller.send(c.terminal == Encoding::utf8 ? "Zo\xC3\xAB\r" : "Zo\x89\r");
    ASSERT_TRUE(d.both_show("Please enter your choice ?"));
    d.caller.send("2");
    ASSERT_TRUE(d.both_show("End of list"));
    EXPECT_TRUE(d.caller.view().contains("Zoë")) << d.caller.view().dump();
    EXPECT_TRUE(d.caller.view().contains("┌────────┬")) << d.caller.view().dump();
    EXPECT_TRUE(d.caller.view().contains("╘════════╧")) << d.caller.view().dump();
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().col, d.sysop.cursor().col);
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    // CP437's top left corner goes as its byte, or never as that byte.
    const std::string& raw = d.caller.screen().raw();
    EXPECT_EQ(raw.find('\xDA') != std::string::npos, !c.utf8);
    EXPECT_EQ(raw.find("\xE2\x94\x8C") != std::string::npos, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CallerCharsets,
                         testing::Combine(testing::ValuesIn(cases), testing::Values(Dialect::ansi_bbs, Dialect::xterm)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + dialect_name(std::get<1>(p.param));
                         });

// Only `auto` asks, and only once: the other settings send the door's
// bytes from the first one on.
TEST(CallerCharsetQuestion, OnlyAutoAsksTheTerminal) {
    for (const Case& c : cases) {
        WiredDoor d(c.wiring, true, c.env, 1, {}, Dialect::xterm, c.option_lines);
        d.caller.set_terminal(c.terminal, c.answers);
        ASSERT_TRUE(d.both_show(question)) << c.name;
        const std::string& raw = d.caller.screen().raw();
        const bool automatic = c.option_lines.find("auto") != std::string::npos ||
                               c.option_lines.find("AUTO") != std::string::npos;
        const std::size_t asked = raw.find("\x1b[6n");
        EXPECT_EQ(asked != std::string::npos, automatic) << c.name;
        if (automatic) {
            EXPECT_EQ(raw.find("\x1b[6n", asked + 1), std::string::npos) << c.name;
        }
    }
}

// A bad option line is the sysop's news, not the caller's: the door runs
// on with the option at its default.
TEST(CallerCharsetQuestion, ABadOptionLineIsShownToTheSysopAndTheDoorRunsOn) {
    WiredDoor d(Wiring::stdio, true, {}, 1, {}, Dialect::xterm, "charset = latin1\r\n");
    d.caller.set_terminal(Encoding::cp437, true);
    const std::string notice = "Configuration line 10 'charset = latin1': not cp437, utf8 or auto, ignored";
    ASSERT_TRUE(d.door->wait_for([&] { return d.sysop.contains(notice); })) << d.sysop.dump();
    ASSERT_TRUE(d.both_show(question));
    EXPECT_FALSE(d.caller.screen().raw().find("latin1") != std::string::npos);
    EXPECT_EQ(d.caller.screen().raw().find("\x1b[6n"), std::string::npos);
}

// Nodes keep CP437 between them whatever their callers' terminals take: a
// UTF-8 caller's line reaches a CP437 caller as CP437 and back, and a row
// of box characters that ends in column 80 wraps where the sysop's does.
struct CallerCharsetChat : testing::TestWithParam<Dialect> {};

TEST_P(CallerCharsetChat, Utf8AndCp437CallersChatInCharacters) {
    WiredDoor utf8(Wiring::stdio, true, {}, 1, {}, GetParam(), "charset = utf8\r\n");
    utf8.caller.set_terminal(Encoding::utf8, false);
    WiredDoor cp437(Wiring::tty, true, {}, 2, utf8.site.node_dir, GetParam());
    for (WiredDoor* d : {&utf8, &cp437}) ASSERT_TRUE(d->to_chat_mode());

    // The euro sign has no CP437 form; Alt-é is Alt and a key.
    utf8.caller.send("d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\x1b\xC3\xA9!\r");
    ASSERT_TRUE(cp437.both_show("déjà vu !"));
    EXPECT_NE(cp437.caller.screen().raw().find("d\x82j\x85 vu !"), std::string::npos);

    cp437.caller.send(std::string(78, '\xC4') + "\r");
    ASSERT_TRUE(utf8.both_show(repeat("─", 78)));
    cp437.caller.send("after a full row\r");
    ASSERT_TRUE(utf8.both_show("after a full row"));
    for (WiredDoor* d : {&utf8, &cp437}) {
        d->door->settle(200);
        EXPECT_TRUE(same_rows(d->sysop, d->caller.view()));
        EXPECT_EQ(d->caller.view().cursor().col, d->sysop.cursor().col);
        EXPECT_EQ(d->caller.view().cursor().row, d->sysop.cursor().row);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, CallerCharsetChat, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

// The harness's UTF-8 terminal itself: a character whole wherever the
// line splits it, U+FFFD for a byte that is no part of one, and the
// cursor-position report where the cursor stands.
TEST(CallerCharsetTerminal, Utf8TerminalShowsCharactersAndAnswers) {
    const std::string bytes = "\xE2\x94\x8C\xC3\xA9x\xA9\xC3y";
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        CallerScreen screen(Dialect::xterm);
        screen.set_terminal(Encoding::utf8, true);
        screen.feed(bytes.substr(0, split));
        screen.feed(bytes.substr(split));
        EXPECT_EQ(screen.view().row_text(1), "┌éx\uFFFD\uFFFDy") << split;
        screen.feed("\x1b[6n");
        EXPECT_EQ(screen.take_answers(), "\x1b[1;7R") << split;
        EXPECT_EQ(screen.take_answers(), "");
    }
    CallerScreen cp437(Dialect::xterm);
    cp437.set_terminal(Encoding::cp437, false);
    cp437.feed("\xC3\xA9\x1b[6n");
    EXPECT_EQ(cp437.view().row_text(1), "├⌐");
    EXPECT_EQ(cp437.take_answers(), "");
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace
}  // namespace e2e
