// The README's recipes for Linux BBS packages, launched as those packages
// launch a door: one configuration for every node, each node's drop file
// named by --drop in the form the package passes, and the caller handed
// over as the package hands it.
#include <filesystem>
#include <string>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";

struct Recipe {
    const char* name;
    const char* bbs_type;
    const char* drop_name;  // as the package writes it
    enum class Drop { file, directory_with_separator, directory } drop;
    enum class Caller { pty_as_stdio, socket_as_stdio, door32_socket, door32_local_socket } caller;
};
void PrintTo(const Recipe& r, std::ostream* os) { *os << r.name; }

const Recipe recipes[] = {
    // ENiGMA½ abracadabra: DOOR.SYS, {dropFilePath}, the door on a pseudo-terminal.
    {"EnigmaDropFilePathOnAPty", "GAP", "DOOR.SYS", Recipe::Drop::file, Recipe::Caller::pty_as_stdio},
    // Synchronet: DOOR32.SYS in the node directory, %n (with its final separator), the socket handle.
    {"SynchronetNodeDirectoryAndSocket", "DOOR32", "DOOR32.SYS", Recipe::Drop::directory_with_separator,
     Recipe::Caller::door32_socket},
    // WWIV on Linux, native: %E, DOOR32.SYS comm type 0 with the caller's socket, stdin on /dev/null.
    {"WwivDoor32LocalWithTheCallersSocket", "DOOR32", "door32.sys", Recipe::Drop::file,
     Recipe::Caller::door32_local_socket},
    // A node directory without its final separator, a drop file in lower case, the caller on stdio.
    {"NodeDirectoryLowerCaseDropFileOnStdio", "GAP", "door.sys", Recipe::Drop::directory,
     Recipe::Caller::socket_as_stdio},
};

struct BbsRecipe : testing::TestWithParam<Recipe> {};

TEST_P(BbsRecipe, OneConfigurationServesTheNodeNamedOnTheCommandLine) {
    const Recipe& r = GetParam();
    DoorSite site;
    DoorConfig config = site.default_config();
    config.bbs_type = r.bbs_type;
    config.drop_dir = "/no/such/bbs/node1/";  // never read: --drop replaces it
    site.write_config(config);

    const std::filesystem::path node3 = site.dir / "bbs" / "node3";
    std::filesystem::create_directories(node3);
    const bool telnet = r.caller == Recipe::Caller::door32_socket || r.caller == Recipe::Caller::door32_local_socket;
    CallerSide caller(r.caller == Recipe::Caller::pty_as_stdio ? CallerSide::Kind::pty : CallerSide::Kind::socket,
                      telnet);
    LineDoorOptions o;
    o.cwd = site.dir.path;
    std::string drop_file;
    const DevNull null_io;
    if (r.caller == Recipe::Caller::door32_socket || r.caller == Recipe::Caller::door32_local_socket) {
        drop_file = door32_sys(r.caller == Recipe::Caller::door32_socket ? 2 : 0, door32_handle);
        o.inherit = {{door32_handle, caller.door_fd()}};
        if (r.caller == Recipe::Caller::door32_local_socket) o.stdio = null_io.fd;
    } else {
        drop_file = remote_door_sys("COM1:", true, 3);
        o.env = {{"GABBLERY_COM1", "stdio"}};
        if (r.caller == Recipe::Caller::pty_as_stdio)
            o.controlling_tty = caller.door_path();
        else
            o.stdio = caller.door_fd();
    }
    const std::string who = "Caller Of " + std::string(r.name).substr(0, 10);
    drop_file.replace(drop_file.find("Remote Caller"), 13, who);
    write_file(node3 / r.drop_name, drop_file);

    std::string drop = node3.string();
    if (r.drop == Recipe::Drop::file) drop = (node3 / r.drop_name).string();
    if (r.drop == Recipe::Drop::directory_with_separator) drop += "/";
    o.args = {"--drop", drop, site.config.string()};
    VirtualTerminal sysop;
    if (r.caller != Recipe::Caller::pty_as_stdio) o.console = &sysop;
    LineDoor door(o, {&caller});
    if (r.caller != Recipe::Caller::pty_as_stdio) caller.release_door_end();

    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(std::string(question)); }))
        << caller.view().dump() << sysop.dump();
    caller.send("y");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(alias_question); })) << caller.view().dump();
    EXPECT_TRUE(caller.view().contains(who)) << caller.view().dump();
}

INSTANTIATE_TEST_SUITE_P(Packages, BbsRecipe, testing::ValuesIn(recipes),
                         [](const testing::TestParamInfo<Recipe>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
