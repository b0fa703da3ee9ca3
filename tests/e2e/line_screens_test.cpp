// What the caller sees, for every way a BBS hands the caller to the door and
// on terminals of both dialects: the sysop's rows 1 to 23, characters and
// colours, on the caller's terminal after the welcome screen, the alias
// choice, the main menu and a chat line from another node; with ANSI off,
// text, CR LF and form feeds only.
#include <string>
#include <tuple>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";
const std::string menu_question = "Please enter your choice ?";

struct LineScreens : testing::TestWithParam<std::tuple<Wiring, Dialect>> {};

TEST_P(LineScreens, CallerSeesTheSysopsRowsAndTypesIntoTheDoor) {
    WiredDoor d(std::get<0>(GetParam()), true, {}, 1, {}, std::get<1>(GetParam()));
    ASSERT_TRUE(d.both_show(question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    EXPECT_EQ(d.caller.view().cursor().col, d.sysop.cursor().col);

    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));

    d.caller.send("2");
    ASSERT_TRUE(d.both_show(menu_question));
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().cursor().row, d.sysop.cursor().row);
    EXPECT_EQ(d.caller.view().cursor().col, d.sysop.cursor().col);
    // The status line is the sysop's alone.
    EXPECT_NE(d.sysop.row_text(25).find("(38400)"), std::string::npos) << d.sysop.dump();
    EXPECT_EQ(d.caller.view().row_text(24), "");
    EXPECT_EQ(d.caller.view().row_text(25), "");
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, LineScreens,
    testing::Combine(testing::Values(Wiring::stdio, Wiring::stdio_no_colon, Wiring::tty, Wiring::door32_telnet,
                                     Wiring::door32_stdin, Wiring::local_stdio, Wiring::door32_local_stdio,
                                     Wiring::door32_local_socket),
                     testing::Values(Dialect::ansi_bbs, Dialect::xterm)),
    [](const auto& p) { return wiring_name(std::get<0>(p.param)) + dialect_name(std::get<1>(p.param)); });

TEST(LineScreens, AChatLineFromAnotherNodeReachesTheCallerAsTheSysopSeesIt) {
    WiredDoor one(Wiring::stdio, true, {}, 1, {}, Dialect::xterm);
    WiredDoor two(Wiring::tty, true, {}, 2, one.site.node_dir);
    for (WiredDoor* d : {&one, &two}) ASSERT_TRUE(d->to_chat_mode());
    two.caller.send("hello from node two\r");
    ASSERT_TRUE(one.both_show("hello from node two"));
    // A line that ends in column 80, and the next one below it.
    two.caller.send(std::string(78, 'x') + "\r");
    ASSERT_TRUE(one.both_show(std::string(78, 'x')));
    two.caller.send("after a full row\r");
    ASSERT_TRUE(one.both_show("after a full row"));
    one.door->settle(200);
    EXPECT_TRUE(same_rows(one.sysop, one.caller.view()));
    EXPECT_TRUE(same_rows(two.sysop, two.caller.view()));
}

TEST(LineScreens, WithoutAnsiTheCallerGetsTextLineEndsAndFormFeedsOnly) {
    WiredDoor d(Wiring::stdio, false);
    ASSERT_TRUE(d.both_show(question));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show(alias_question));
    d.caller.send("2");
    ASSERT_TRUE(d.both_show(menu_question));
    const std::string& raw = d.caller.screen().raw();
    EXPECT_NE(raw.find('\f'), std::string::npos);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        ASSERT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\f') << "byte " << int{c} << " at " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "a bare LF at " << i;
        }
    }
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

// The BBS runs the door on a pseudo-terminal whose other side is the caller:
// that terminal is the controlling one, and it is the line.
struct CallersTerminal : testing::TestWithParam<bool> {};

TEST_P(CallersTerminal, LeavesTheConsoleHeadlessFromTheFirstByte) {
    const bool door32 = GetParam();
    DoorSite site;
    LineDoorOptions o;
    if (door32) {
        // Comm type 2 and handle -1: the caller is on standard input.
        DoorConfig c = site.default_config();
        c.bbs_type = "DOOR32";
        site.write_config(c);
        write_file(site.drop_dir / "DOOR32.SYS", door32_sys(2, -1));
        o.env = {{"GABBLERY_TELNET", "off"}};
    } else {
        write_file(site.drop_dir / "DOOR.SYS", remote_door_sys("COM1:"));
        o.env = {{"GABBLERY_COM1", "stdio"}};
    }
    CallerSide caller(CallerSide::Kind::pty);
    o.args = {site.config.string()};
    o.cwd = site.dir.path;
    o.controlling_tty = caller.door_path();
    LineDoor door(o, {&caller});
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(question); })) << caller.view().dump();
    door.settle(200);
    // Only the door's CP437 output: no console drawing (its reset, home and
    // clear, its rows in UTF-8), no status line.
    const std::string& raw = caller.screen().raw();
    EXPECT_EQ(raw.find("\x1b[0m"), std::string::npos);
    EXPECT_EQ(raw.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_EQ(raw.find("\xE2\x94\x80"), std::string::npos);
    EXPECT_EQ(caller.view().row_text(1), rule);
    EXPECT_EQ(caller.view().row_text(15), question);
    EXPECT_EQ(caller.view().row_text(24), "");
    EXPECT_EQ(caller.view().row_text(25), "");
    // The caller's keys are the caller's, read raw, not the sysop's: F9
    // does not end the door, F7 gives no time.
    caller.send("\x1b[20~\x1b[18~");
    door.settle();
    caller.send("y");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(alias_question); })) << caller.view().dump();
    caller.send("2");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(menu_question); })) << caller.view().dump();
    EXPECT_TRUE(caller.view().contains(" 60 Mins Remaining")) << caller.view().dump();
}

INSTANTIATE_TEST_SUITE_P(Launches, CallersTerminal, testing::Bool(),
                         [](const auto& p) { return p.param ? "Door32HandleMinusOne" : "DoorSysStdio"; });

}  // namespace
}  // namespace e2e
