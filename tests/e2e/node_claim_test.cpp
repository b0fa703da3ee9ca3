// Which doors a node directory holds, as the sysop and the callers see it:
// one door per node (a later door on a node hangs up the earlier one that
// is still alive there), nodes above configuration line 6 listed like the
// others, and a presence name taken by a directory found at start.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {
namespace {

// A door on node `n` of `site`'s node directory, with its own drop file,
// and GABBLERY_LOG naming `log`.
DoorOptions node_door(const DoorSite& site, int n, VirtualTerminal& term, const std::filesystem::path& log) {
    const auto dir = site.dir / ("node" + std::to_string(n));
    std::filesystem::create_directories(dir);
    std::vector<std::string> door_sys = door_sys_lines("COM0:", "0", n, "Caller " + std::to_string(n));
    door_sys[14] = "10";
    door_sys[35] = "Alias" + std::to_string(n);
    write_file(dir / "DOOR.SYS", crlf_lines(door_sys));
    DoorOptions o = site.options(term);
    o.args = {"--drop", dir.string(), site.config.string()};
    o.env = {{"GABBLERY_LOG", log.string()}};
    return o;
}

// Welcome, the drop file's alias, the main menu.
testing::AssertionResult to_main_menu(DoorProcess& door, VirtualTerminal& term) {
    if (auto r = door.wait_for(term, question); !r) return r;
    term.send("y");
    if (auto r = door.wait_for(term, "Please select your username"); !r) return r;
    term.send("2");
    return door.wait_for(term, "Please enter your choice");
}

TEST(OneDoorPerNode, ALaterDoorHangsUpTheEarlierOneAndStarts) {
    DoorSite site;
    const auto log = site.dir / "gabblery.log";
    VirtualTerminal first_term, second_term;
    DoorProcess first(node_door(site, 2, first_term, log));
    ASSERT_TRUE(to_main_menu(first, first_term)) << first_term.dump();
    ASSERT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.2"));

    DoorProcess second(node_door(site, 2, second_term, log));
    // The earlier door ends through its exit steps, as on a hang-up.
    EXPECT_TRUE(exited_with(first.wait_exit(), 0)) << first_term.dump();
    EXPECT_TRUE(first_term.contains(returning)) << first_term.dump();
    ASSERT_TRUE(to_main_menu(second, second_term)) << second_term.dump();
    EXPECT_NE(
        read_file(log).find("node 2: " + std::string(bullet) + " Node 2 was still held by an earlier door (process " +
                            std::to_string(first.pid()) + "): it was hung up and has ended."),
        std::string::npos)
        << read_file(log);
    EXPECT_NE(read_file(log).find("node 2: session end: caller 'Caller 2' (alias 'Alias2'), 0 minutes, signal SIGHUP "
                                  "from process " +
                                  std::to_string(second.pid()) + "\n"),
              std::string::npos)
        << read_file(log);
    // The node is the later door's: others list its caller, once.
    second_term.send("2");
    ASSERT_TRUE(second.wait_for(second_term, "End of list")) << second_term.dump();
    EXPECT_NE(second_term.find_row("  2 ...... Alias2"), 0) << second_term.dump();
}

// Only another copy of the door is ever hung up: a lock on the presence
// file held by some other program (here the test itself) is left alone,
// and the door starts all the same.
TEST(OneDoorPerNode, AnotherProgramHoldingTheFileIsLeftAlone) {
    DoorSite site;
    const auto log = site.dir / "gabblery.log";
    write_file(site.node_dir / "Whoson.2", "Planted\r\n\r\n0\r\n");
    const int fd = ::open((site.node_dir / "Whoson.2").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &l), 0);
    VirtualTerminal term;
    DoorProcess door(node_door(site, 2, term, log));
    EXPECT_TRUE(to_main_menu(door, term)) << term.dump();
    ::close(fd);
    EXPECT_NE(
        read_file(log).find("Node 2 is held by another door that this one cannot hang up ('" +
                            (site.node_dir / "Whoson.2").string() + "' is locked by another program, user or machine)"),
        std::string::npos)
        << read_file(log);
}

// A BBS that numbers nodes by connection runs nodes above line 6: they
// are listed, and the door above it warns the sysop, naming the line.
TEST(NodeAboveTheHighest, IsListedByTheOthersAndWarnsAtStart) {
    DoorSite site;  // line 6: 3
    const auto log = site.dir / "gabblery.log";
    VirtualTerminal high_term, low_term;
    DoorProcess high(node_door(site, 7, high_term, log));
    ASSERT_TRUE(to_main_menu(high, high_term)) << high_term.dump();
    EXPECT_NE(read_file(log).find("node 7: " + std::string(bullet) +
                                  " Warning: node 7 is above the highest node number, 3, on line 6 of '" +
                                  site.config.string() + "'."),
              std::string::npos)
        << read_file(log);

    DoorProcess low(node_door(site, 1, low_term, log));
    ASSERT_TRUE(to_main_menu(low, low_term)) << low_term.dump();
    low_term.send("2");
    ASSERT_TRUE(low.wait_for(low_term, "End of list")) << low_term.dump();
    EXPECT_NE(low_term.find_row("  1 ...... Alias1"), 0) << low_term.dump();
    EXPECT_NE(low_term.find_row("  7 ...... Alias7"), 0) << low_term.dump();
    EXPECT_EQ(read_file(log).find("node 1: " + std::string(bullet) + " Warning"), std::string::npos);
}

}  // namespace
}  // namespace e2e
