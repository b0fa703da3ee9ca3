// The README's recipes for Linux BBS packages, launched as those packages
// launch a door: one configuration for every node, each node's drop file
// named by --drop in the form the package passes, and the caller handed
// over as the package hands it.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string alias_question = "Please select your username";

using Env = std::vector<std::pair<std::string, std::string>>;

struct Recipe {
    const char* name;
    const char* bbs_type;
    const char* drop_name;  // as the package writes it
    enum class Drop { file, directory_with_separator, directory } drop;
    enum class Caller { pty_as_stdio, socket_as_stdio, door32_socket, door32_local_socket } caller;
    bool telnet;  // the caller's socket carries telnet (the package does not decode it)
    Env env;      // the recipe's settings
    // The package's environment and working directory: `env` alone, in /usr/bin.
    bool bare_start;
    const char* sysop_level;  // configuration line 8 and the drop file's level
    const char* software;     // DOOR32.SYS line 4
    const char* time_left;    // DOOR32.SYS line 9, as the package writes it
    const char* minutes;      // what the main menu then shows
    bool console;             // the sysop's console is the terminal the package runs in
};
void PrintTo(const Recipe& r, std::ostream* os) { *os << r.name; }

const Recipe recipes[] = {
    // ENiGMA½ abracadabra: DOOR.SYS, {dropFilePath}, the door on a pseudo-terminal, only its env:
    // settings with TERM and PWD, in /usr/bin; sysops have level 100.
    {"EnigmaDropFilePathOnAPty",
     "GAP",
     "DOOR.SYS",
     Recipe::Drop::file,
     Recipe::Caller::pty_as_stdio,
     false,
     {{"GABBLERY_COM1", "stdio"}, {"TERM", "xterm-256color"}, {"PWD", "/usr/bin"}},
     true,
     "100",
     "",
     "",
     "60",
     false},
    // Synchronet: DOOR32.SYS in the node directory, %n (with its final separator), the socket handle of a
    // relay that has decoded telnet already; sysops have level 90.
    {"SynchronetNodeDirectoryAndSocket",
     "DOOR32",
     "DOOR32.SYS",
     Recipe::Drop::directory_with_separator,
     Recipe::Caller::door32_socket,
     false,
     {{"GABBLERY_TELNET", "off"}},
     false,
     "90",
     "Synchronet",
     "60",
     "60",
     true},
    // WWIV on Linux, native: %E, DOOR32.SYS comm type 0 with the caller's socket, stdin on /dev/null,
    // seconds on line 9, wwivd's terminal left alone; sysops have level 255.
    {"WwivDoor32LocalWithTheCallersSocket",
     "DOOR32",
     "door32.sys",
     Recipe::Drop::file,
     Recipe::Caller::door32_local_socket,
     true,
     {{"GABBLERY_CONSOLE", "none"}},
     false,
     "255",
     "WWIV",
     "2700",
     "45",
     false},
    // A node directory without its final separator, a drop file in lower case, the caller on stdio.
    {"NodeDirectoryLowerCaseDropFileOnStdio",
     "GAP",
     "door.sys",
     Recipe::Drop::directory,
     Recipe::Caller::socket_as_stdio,
     false,
     {{"GABBLERY_COM1", "stdio"}},
     false,
     "100",
     "",
     "",
     "60",
     true},
};

struct BbsRecipe : testing::TestWithParam<Recipe> {};

TEST_P(BbsRecipe, OneConfigurationServesTheNodeNamedOnTheCommandLine) {
    const Recipe& r = GetParam();
    DoorSite site;
    DoorConfig config = site.default_config();
    config.bbs_type = r.bbs_type;
    config.drop_dir = "/no/such/bbs/node1/";  // never read: --drop replaces it
    config.kick_level = r.sysop_level;
    site.write_config(config);

    const std::filesystem::path node3 = site.dir / "bbs" / "node3";
    std::filesystem::create_directories(node3);
    CallerSide caller(r.caller == Recipe::Caller::pty_as_stdio ? CallerSide::Kind::pty : CallerSide::Kind::socket,
                      r.telnet);
    LineDoorOptions o;
    o.cwd = r.bare_start ? std::filesystem::path("/usr/bin") : site.dir.path;
    o.env = r.env;
    o.only_env = r.bare_start;
    const std::string who = "Caller Of " + std::string(r.name).substr(0, 10);
    std::string drop_file;
    const DevNull null_io;
    if (r.caller == Recipe::Caller::door32_socket || r.caller == Recipe::Caller::door32_local_socket) {
        const std::string comm_type = r.caller == Recipe::Caller::door32_socket ? "2" : "0";
        drop_file = crlf_lines({comm_type, std::to_string(door32_handle), "38400", r.software, "1", who, "Remote",
                                r.sysop_level, r.time_left, "1", "3"});
        o.inherit = {{door32_handle, caller.door_fd()}};
        if (r.caller == Recipe::Caller::door32_local_socket) o.stdio = null_io.fd;
    } else {
        drop_file = remote_door_sys("COM1:", true, 3);
        drop_file.replace(drop_file.find("Remote Caller"), 13, who);
        if (r.caller == Recipe::Caller::pty_as_stdio)
            o.controlling_tty = caller.door_path();
        else
            o.stdio = caller.door_fd();
    }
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
    // A new alias with CP437 FFh in it, where the package has decoded telnet
    // already: neither lost nor doubled.
    const std::string alias = r.telnet ? "Zed" : "Z\xFFZ";
    caller.send("3");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains("Enter ALIAS : "); })) << caller.view().dump();
    caller.send(alias + "\r");
    const std::string shown = r.telnet ? "Username : Zed" : "Username : Z\u00A0Z";
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(shown); })) << caller.view().dump();
    if (!r.telnet) {
        EXPECT_EQ(caller.wire().find("\xFF\xFF"), std::string::npos);
    }
    // The time the package grants, and the sysop's kick entry at the level the recipe names.
    const std::string minutes = " " + std::string(r.minutes) + " Mins Remaining";
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains(minutes); })) << caller.view().dump();
    caller.send("3");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains("You have entered Chat Mode"); }));
    caller.send("/");
    ASSERT_TRUE(door.wait_for([&] { return caller.view().contains("ick user Off ("); })) << caller.view().dump();
    if (r.caller != Recipe::Caller::pty_as_stdio) {
        EXPECT_EQ(sysop.contains("Chat Mode"), r.console) << sysop.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, BbsRecipe, testing::ValuesIn(recipes),
                         [](const testing::TestParamInfo<Recipe>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
