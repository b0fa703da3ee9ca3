// Doors that all have one terminal for their console (the terminal a BBS
// daemon runs in, named for every node): only the first takes it; the
// others stay headless, draw nothing there, take no keys from there and say
// so in the list of doors.
#include <memory>
#include <string>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

struct DaemonDoor {
    DoorSite site;
    CallerSide caller{CallerSide::Kind::socket};
    std::unique_ptr<LineDoor> door;
    // `daemon` is the terminal the daemon runs in; `pumped`: this test reads
    // it through this door, which also has it as its controlling terminal.
    DaemonDoor(VirtualTerminal& daemon, bool pumped, const std::string& name, int node, const TempDir& runtime) {
        std::string drop = remote_door_sys("COM1:", true, node);
        drop.replace(drop.find("Remote Caller"), 13, name);
        write_file(site.drop_dir / "DOOR.SYS", drop);
        LineDoorOptions o;
        o.args = {site.config.string()};
        o.cwd = site.dir.path;
        if (pumped) o.console = &daemon;
        o.env = {{"GABBLERY_COM1", "stdio"},
                 {"GABBLERY_RUNTIME_DIR", runtime.path.string()},
                 {"GABBLERY_CONSOLE", daemon.slave_path()}};
        o.stdio = caller.door_fd();
        door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&caller});
        caller.release_door_end();
    }
};

TEST(SharedConsole, OnlyTheFirstDoorStartedFromATerminalTakesIt) {
    TempDir runtime;
    VirtualTerminal daemon;
    DaemonDoor first(daemon, true, "First Caller", 1, runtime);
    ASSERT_TRUE(first.door->wait_for([&] { return first.caller.view().contains(question); }));
    ASSERT_TRUE(first.door->wait_for([&] { return daemon.contains("First Caller"); })) << daemon.dump();

    DaemonDoor second(daemon, false, "Second Caller", 2, runtime);
    ASSERT_TRUE(second.door->wait_for([&] { return second.caller.view().contains(question); }));
    second.door->settle(300);
    first.door->settle(100);
    EXPECT_FALSE(daemon.contains("Second Caller")) << daemon.dump();

    // F9 on the daemon's terminal ends the door whose console it is, only.
    daemon.send("\x1b[20~");
    EXPECT_TRUE(exited_with(first.door->wait_exit(), 0));
    second.door->settle(300);
    EXPECT_TRUE(second.door->running());

    VirtualTerminal list_term;
    ChildSetup s;
    s.args = {"attach"};
    s.tty = list_term.slave_path();
    s.controlling = true;
    s.env = {{"GABBLERY_RUNTIME_DIR", runtime.path.string()}};
    DoorChild list(s);
    ASSERT_TRUE(list_term.wait_for("console in use)")) << list_term.dump();
    const int row = list_term.find_row("Second Caller");
    ASSERT_GT(row, 0) << list_term.dump();
    EXPECT_NE(list_term.row_text(row).find("(headless: console in use)"), std::string::npos);

    // The second door still serves its caller.
    second.caller.send("y");
    EXPECT_TRUE(second.door->wait_for([&] { return second.caller.view().contains("Please select your username"); }));
}

}  // namespace
}  // namespace e2e
