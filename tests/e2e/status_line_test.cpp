// The sysop's status line with allowances of four digits and more, as BBS
// packages write them (some write seconds where minutes belong): the line
// stays on rows 24 and 25 and the session goes on.
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

TEST(StatusLineScreen, LongAllowancesNeitherScrollNorEndTheSession) {
    const struct {
        const char* minutes;  // DOOR.SYS line 19
        const char* shown;
    } cases[] = {{"5000", "Time Left :5000"}, {"40000", "Time Left :32767"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        DoorSite site;
        std::string door_sys = read_file(site.drop_dir / "DOOR.SYS");
        std::size_t at = 0;
        for (int line = 1; line < 19; ++line) at = door_sys.find("\r\n", at) + 2;
        door_sys.replace(at, door_sys.find("\r\n", at) - at, c.minutes);
        write_file(site.drop_dir / "DOOR.SYS", door_sys);
        VirtualTerminal term;
        DoorProcess door(site.options(term));
        ASSERT_TRUE(door.wait_for(term, question)) << term.dump();
        // The door name arrives with the first redraw after start-up.
        ASSERT_TRUE(door.wait_for(term, [&] { return term.row_text(24).find("Gabblery") != std::string::npos; }))
            << term.dump();
        EXPECT_TRUE(term.row_text(24).starts_with(" Test Caller")) << term.dump();
        EXPECT_TRUE(term.row_text(25).starts_with(" Security Level: 100")) << term.dump();
        EXPECT_TRUE(term.row_text(25).ends_with(c.shown)) << term.dump();
        EXPECT_EQ(term.scrolled_lines(), 0) << term.dump();
        term.send("n");
        EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
    }
}

}  // namespace
}  // namespace e2e
