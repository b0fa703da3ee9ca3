// What a caller sees of their own typing, on terminals of both dialects:
// Backspace erases on their screen, a full line rings the bell instead of
// echoing, control bytes show as the other nodes show them, and Alt with a
// key, or an escape sequence that arrives in pieces, is one ignored key.
#include <chrono>
#include <string>
#include <thread>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";
const std::string menu_question = "Please enter your choice ?";
const std::string chat_prompt = "Type Message, ENTER to abort";

int count_on_screen(const VirtualTerminal& vt, char c) {
    int n = 0;
    for (int row = 1; row <= 25; ++row)
        for (char x : vt.row_text(row)) n += x == c;
    return n;
}

// A typist on node 2 (the dialect under test) and a reader on node 1.
struct TypistAndReader : testing::TestWithParam<Dialect> {
    WiredDoor reader{Wiring::stdio, true, {}, 1, {}, Dialect::xterm};
    WiredDoor typist{Wiring::tty, true, {}, 2, reader.site.node_dir, GetParam()};

    void SetUp() override {
        ASSERT_TRUE(reader.to_chat_mode());
        ASSERT_TRUE(typist.to_chat_mode());
    }
    // The first key opens the prompt; the rest follows once it shows.
    void type_line(const std::string& first, const std::string& rest) {
        typist.caller.send(first);
        ASSERT_TRUE(typist.both_show(chat_prompt));
        typist.caller.send(rest);
    }
};

TEST_P(TypistAndReader, BackspaceErasesOnTheTypistsScreen) {
    // DEL, then BS: each takes the last character off the line and the screen.
    ASSERT_NO_FATAL_FAILURE(type_line("a", "bc\x7f\x7f"
                                           "d"));
    ASSERT_TRUE(typist.both_show("\u2514> ad"));
    typist.door->settle();
    EXPECT_EQ(typist.caller.view().find_row("adc"), 0) << typist.caller.view().dump();
    EXPECT_TRUE(same_rows(typist.sysop, typist.caller.view()));
    typist.caller.send("e\b\by\r");
    ASSERT_TRUE(reader.both_show("ay"));
    EXPECT_FALSE(reader.caller.view().contains("ade")) << reader.caller.view().dump();
}

TEST_P(TypistAndReader, ControlBytesShowAsDotsAndAltKeysAreNoKeys) {
    // Ctrl-L, Ctrl-G and a lone ESC (before a control byte), and Alt-a.
    ASSERT_NO_FATAL_FAILURE(type_line("x", "y\x0c"
                                           "z\x07\x1b\x01w\x1b"
                                           "a!\r"));
    ASSERT_TRUE(reader.both_show("xy.z...w!"));
    typist.door->settle();
    EXPECT_TRUE(typist.caller.view().contains("\u2514> xy.z...w!")) << typist.caller.view().dump();
    EXPECT_TRUE(typist.caller.view().contains("You have entered Chat Mode")) << "the screen was cleared\n"
                                                                             << typist.caller.view().dump();
    EXPECT_TRUE(same_rows(typist.sysop, typist.caller.view()));
    EXPECT_EQ(typist.caller.wire().find('\x07'), std::string::npos);
    EXPECT_EQ(typist.caller.wire().find('\x0c'), std::string::npos);
    // A control key that begins a line is shown as the others see it too.
    ASSERT_NO_FATAL_FAILURE(type_line("\x0c", "v\r"));
    ASSERT_TRUE(reader.both_show(".v"));
    typist.door->settle();
    EXPECT_TRUE(typist.caller.view().contains("\u2514> .v")) << typist.caller.view().dump();
    EXPECT_EQ(typist.caller.wire().find('\x0c'), std::string::npos);
}

TEST_P(TypistAndReader, AFullChatLineRingsInsteadOfEchoing) {
    const std::size_t before = typist.caller.wire().size();
    ASSERT_NO_FATAL_FAILURE(type_line("%", std::string(299, '%')));
    typist.door->settle();
    EXPECT_EQ(count_on_screen(typist.caller.view(), '%'), 255) << typist.caller.view().dump();
    EXPECT_NE(typist.caller.wire().find('\a', before), std::string::npos);
    // Room again after an erase: the line ends in what was typed last.
    typist.caller.send("\b!\r");
    ASSERT_TRUE(reader.both_show("%!"));
    reader.door->settle();
    EXPECT_EQ(count_on_screen(reader.caller.view(), '%'), 254) << reader.caller.view().dump();
}

INSTANTIATE_TEST_SUITE_P(Dialects, TypistAndReader, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

struct TypistAtTheMenus : testing::TestWithParam<Dialect> {
    WiredDoor d{Wiring::stdio, true, {}, 1, {}, GetParam()};
};

TEST_P(TypistAtTheMenus, AltKeysPickNoChoice) {
    ASSERT_TRUE(d.both_show(question));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    d.caller.send("\x1b"
                  "1\x1bq\x1bQ");
    d.door->settle();
    EXPECT_TRUE(d.door->running());
    EXPECT_FALSE(d.caller.view().contains(menu_question)) << d.caller.view().dump();
    d.caller.send("2");
    ASSERT_TRUE(d.both_show(menu_question));
    d.caller.send("\x1b"
                  "2\x1b"
                  "3\x1b"
                  "1\x1bq");
    d.door->settle();
    EXPECT_TRUE(d.door->running());
    EXPECT_TRUE(d.caller.view().contains(menu_question)) << d.caller.view().dump();
    EXPECT_FALSE(d.caller.view().contains("Chat Mode")) << d.caller.view().dump();
    d.caller.send("3");
    ASSERT_TRUE(d.both_show("You have entered Chat Mode"));
}

TEST_P(TypistAtTheMenus, ASequenceInPiecesIsOneKey) {
    ASSERT_TRUE(d.to_main_menu());
    // Delete and Home of a VT220 in two pieces: 7 ms apart as a terminal
    // writes them, and later, as they reach a door behind a BBS host whose
    // TCP acknowledges the first piece late (the caller's side holds the
    // rest until then).
    const struct {
        std::size_t cut;  // bytes in the first piece
        int gap_ms;
    } splits[] = {{1, 7}, {2, 7}, {1, 60}, {2, 60}, {1, 250}, {3, 250}};
    for (const auto& s : splits) {
        for (const std::string key : {"\x1b[3~", "\x1b[1~"}) {
            d.caller.send(key.substr(0, s.cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(s.gap_ms));
            d.caller.send(key.substr(s.cut));
        }
        d.door->settle();
        const std::string split = std::to_string(s.cut) + " byte(s), then " + std::to_string(s.gap_ms) + " ms\n";
        EXPECT_FALSE(d.caller.view().contains("Chat Mode")) << split << d.caller.view().dump();
        EXPECT_FALSE(d.caller.view().contains("ALIAS")) << split << d.caller.view().dump();
        ASSERT_TRUE(d.caller.view().contains(menu_question)) << split << d.caller.view().dump();
    }
}

// Behind a BBS host that hands the door its caller on a socket, what the
// caller's terminal writes in pieces comes over TCP: after the door's
// screens answered earlier keys, the door's side acknowledges the first
// piece late, and the caller's side holds the rest until then.
TEST_P(TypistAtTheMenus, ASequenceThatTcpHoldsBackIsOneKey) {
    DoorSite site;
    DoorConfig config = site.default_config();
    config.bbs_type = "DOOR32";
    site.write_config(config);
    write_file(site.drop_dir / "DOOR32.SYS", door32_sys(2, door32_handle));
    CallerSide caller(CallerSide::Kind::tcp, false, GetParam());
    LineDoorOptions o;
    o.args = {site.config.string()};
    o.cwd = site.dir.path;
    o.env = {{"GABBLERY_TELNET", "off"}};
    VirtualTerminal sysop;
    o.console = &sysop;
    o.inherit = {{door32_handle, caller.door_fd()}};
    LineDoor door(o, {&caller});
    caller.release_door_end();
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(std::string(question)); }));
    caller.send("y");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(alias_question); }));
    caller.send("2");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(menu_question); }));
    for (int i = 0; i < 5; ++i) {
        for (const std::string rest : {"[3~", "[1~"}) {
            caller.send("\x1b");
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
            caller.send(rest);
            door.settle(100);
        }
    }
    door.settle();
    EXPECT_FALSE(caller.view().contains("Chat Mode")) << caller.view().dump();
    EXPECT_FALSE(caller.view().contains("ALIAS")) << caller.view().dump();
    EXPECT_TRUE(caller.view().contains(menu_question)) << caller.view().dump();
}

TEST_P(TypistAtTheMenus, ALongAliasRingsInsteadOfEchoing) {
    ASSERT_TRUE(d.both_show(question));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    d.caller.send("3");
    ASSERT_TRUE(d.both_show("Enter ALIAS : "));
    const std::size_t before = d.caller.wire().size();
    d.caller.send(std::string(40, 'w'));
    d.door->settle();
    const VirtualTerminal& view = d.caller.view();
    EXPECT_EQ(view.row_text(view.find_row("Enter ALIAS : ")), "Enter ALIAS : " + std::string(25, 'w')) << view.dump();
    EXPECT_EQ(view.find_row(std::string(26, 'w')), 0) << view.dump();
    EXPECT_NE(d.caller.wire().find('\a', before), std::string::npos);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    d.caller.send("\x7fZ\r");
    ASSERT_TRUE(d.both_show(menu_question));
    EXPECT_TRUE(d.caller.view().contains(std::string(24, 'w') + "Z")) << d.caller.view().dump();
}

INSTANTIATE_TEST_SUITE_P(Dialects, TypistAtTheMenus, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
