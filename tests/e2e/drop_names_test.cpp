// Drop files named after the node: the door takes the node from the name,
// shows it, and keeps that node's presence file.
#include <filesystem>
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

TEST(DropNames, DorinfoNamedAfterNode3MakesTheDoorNode3) {
    DoorSite site;
    DoorConfig c = site.default_config();
    c.bbs_type = "RBBS";
    site.write_config(c);
    write_file(site.drop_dir / "DORINFO3.DEF",
               crlf_lines({"GABBLE HALL BBS", "CHARLES", "BABBAGE", "COM0", "0 BAUD,N,8,1", "0", "ADA", "LOVELACE",
                           "LONDON", "1", "100", "60"}));
    VirtualTerminal term;
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));
    term.send("y");
    ASSERT_TRUE(door.wait_for(term, "Please select your username"));
    term.send("1");
    ASSERT_TRUE(door.wait_for(term, "Node #3")) << term.dump();
    EXPECT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.3"));
    term.send("q");
    EXPECT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();
}

}  // namespace
}  // namespace e2e
