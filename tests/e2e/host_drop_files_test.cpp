// Drop files as some BBS packages really write them, seen by callers of
// both dialects: WWIV's DOOR32.SYS with seconds on line 9, a DORINFO with
// graphics 2 for an ANSI caller, and a city of only ", ".
#include <string>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

// A door started with this drop file, the caller on standard input and
// output (a socket), the sysop's console on a terminal of its own.
struct HostDoor {
    HostDoor(const std::string& bbs_type, const std::string& drop_name, const std::string& drop, Dialect dialect)
        : caller(CallerSide::Kind::socket, false, dialect) {
        DoorConfig c = site.default_config();
        c.bbs_type = bbs_type;
        site.write_config(c);
        write_file(site.drop_dir / drop_name, drop);
        LineDoorOptions o;
        o.args = {site.config.string()};
        o.cwd = site.dir.path;
        o.console = &sysop;
        o.env = {{"GABBLERY_COM1", "stdio"}, {"GABBLERY_TELNET", "off"}};
        o.stdio = caller.door_fd();
        door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&caller});
        caller.release_door_end();
    }
    testing::AssertionResult both_show(const std::string& text) {
        return door->wait_for([&] { return sysop.contains(text) && caller.view().contains(text); });
    }
    DoorSite site;
    VirtualTerminal sysop;
    CallerSide caller;
    std::unique_ptr<LineDoor> door;
};

struct HostDropFiles : testing::TestWithParam<Dialect> {};

TEST_P(HostDropFiles, WwivsSecondsAreTheMinutesTheCallerHas) {
    // Comm type 2 with handle -1: the caller is on standard input.
    HostDoor d("DOOR32", "DOOR32.SYS",
               crlf_lines({"2", "-1", "38400", "WWIV", "1", "BOB", "BOB", "100", "480", "1", "1"}), GetParam());
    ASSERT_TRUE(d.both_show(std::string(question)));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show("Please select your username"));
    d.caller.send("1");
    ASSERT_TRUE(d.both_show(" 8 Mins Remaining")) << d.caller.view().dump();
    EXPECT_NE(d.sysop.row_text(25).find("Time Left :  8"), std::string::npos) << d.sysop.dump();
}

TEST_P(HostDropFiles, DorinfoGraphicsTwoIsAnAnsiCallerAndACommaCityIsNone) {
    HostDoor d("RBBS", "DORINFO1.DEF",
               crlf_lines({"ENIGMA BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0", "BOB", "SMITH", ", ", "2", "100",
                           "60"}),
               GetParam());
    ASSERT_TRUE(d.both_show(std::string(question)));
    d.caller.send("y");
    ASSERT_TRUE(d.both_show("Please select your username"));
    // Colour and cursor sequences, no form feed; the name offered once.
    const std::string& raw = d.caller.screen().raw();
    EXPECT_NE(raw.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(raw.find('\f'), std::string::npos);
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
    EXPECT_EQ(d.caller.view().row_text(5), " [1] BOB SMITH");
    EXPECT_EQ(d.caller.view().row_text(6), "");
    d.caller.send("1");
    ASSERT_TRUE(d.both_show("Please enter your choice ?"));
    d.caller.send("3");
    ASSERT_TRUE(d.both_show("You have entered Chat Mode"));
    d.caller.send("x");
    ASSERT_TRUE(d.both_show("BOB SMITH. [Type Message"));
    EXPECT_FALSE(d.caller.view().contains(", ,")) << d.caller.view().dump();
    EXPECT_TRUE(same_rows(d.sysop, d.caller.view()));
}

INSTANTIATE_TEST_SUITE_P(Dialects, HostDropFiles, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
