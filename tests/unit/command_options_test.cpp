// Options before the configuration file name, and --drop taking the place of
// configuration line 2 at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../door_sys.hpp"
#include "../temp_dir.hpp"
#include "door_fixture.hpp"
#include "runtime/command_options.hpp"

namespace {
using Query = CommandOptions::Query;

// Puts the program name in front, as main() receives it. The counts in "taken" leave it out.
CommandOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "gabblery");
    return parse_command_options(static_cast<int>(args.size()), args.data());
}

TEST(CommandOptions, ReadsOptionsUpToTheConfigurationFile) {
    const struct {
        std::vector<const char*> args;
        Query query;
        const char* drop;
        // Arguments used up before the configuration file: 2 for "--drop PATH", 1 for
        // "--drop=PATH" and 1 for "--". The option that asks for help or causes an error is not
        // counted, so "--drop /a --help" gives 2. Of two --drop options the later one wins.
        int taken;
        bool error;
    } cases[] = {
        {{}, Query::none, "", 0, false},
        {{"door.cfg", "/L"}, Query::none, "", 0, false},
        {{"--help"}, Query::help, "", 0, false},
        {{"-h", "door.cfg"}, Query::help, "", 0, false},
        {{"--version"}, Query::version, "", 0, false},
        {{"--drop", "/bbs/node3", "door.cfg", "7"}, Query::none, "/bbs/node3", 2, false},
        {{"--drop=/bbs/node3/DOOR.SYS", "door.cfg"}, Query::none, "/bbs/node3/DOOR.SYS", 1, false},
        {{"--drop", "/a", "--drop", "/b", "door.cfg"}, Query::none, "/b", 4, false},
        {{"--drop", "/a", "--help"}, Query::help, "/a", 2, false},
        {{"--", "--help"}, Query::none, "", 1, false},  // a configuration file named --help
        {{"door.cfg", "/L"}, Query::none, "", 0, false},
        // After the file name an option is never taken, and never ignored.
        {{"door.cfg", "--help"}, Query::none, "", 0, true},
        {{"door.cfg", "--drop", "/x"}, Query::none, "", 0, true},
        {{"--drop", "/a", "door.cfg", "/L", "--drop=/b"}, Query::none, "/a", 2, true},
        {{"--", "door.cfg", "--drop"}, Query::none, "", 1, false},
        {{"--drop"}, Query::none, "", 0, true},
        {{"--drop="}, Query::none, "", 0, true},
        {{"--hlep", "door.cfg"}, Query::none, "", 0, true},
    };
    for (const auto& c : cases) {
        const CommandOptions o = parse(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.query, c.query) << name;
        EXPECT_EQ(o.drop_path, c.drop) << name;
        EXPECT_EQ(o.error.empty(), !c.error) << name;
        EXPECT_EQ(o.taken, c.taken) << name;
    }
    EXPECT_EQ(parse({"--hlep"}).error, "\xfe ERROR: Unknown option '--hlep' (gabblery --help lists them)!");
    EXPECT_EQ(parse({"door.cfg", "--drop", "/x"}).error,
              "\xfe ERROR: Unknown option '--drop' after the configuration file (options come first; gabblery --help "
              "lists them)!");
}

// The second argument says whether the path is a directory. A directory only gets a missing "/" at
// its end; a file name is cut after its last "/" or "\", and a name with neither gives "./".
TEST(CommandOptions, DropDirectoryOfADirectoryOrAFile) {
    EXPECT_EQ(drop_directory("/bbs/node3", true), "/bbs/node3/");
    EXPECT_EQ(drop_directory("/bbs/node3/", true), "/bbs/node3/");
    EXPECT_EQ(drop_directory("/bbs/node3/door32.sys", false), "/bbs/node3/");
    EXPECT_EQ(drop_directory("C:\\BBS\\NODE3\\DOOR.SYS", false), "C:\\BBS\\NODE3\\");
    EXPECT_EQ(drop_directory("DOOR.SYS", false), "./");
}

TEST(CommandOptions, UsageNamesEveryWayToCallTheDoor) {
    const std::string usage = usage_text();
    for (const char* part : {"door.cfg", "/L", "--drop PATH", "attach NODE", "--version", "GABBLERY_CONSOLE"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    // rfind at position 0 checks that the text begins with the program's name, without pinning the
    // version number.
    EXPECT_EQ(version_text().rfind("gabblery ", 0), 0u);
}

// One configuration, whose line 2 names no real directory, for nodes that
// each have their drop file in their own directory.
class DropOption : public DoorFixture {
protected:
    TempDir dir;
    std::vector<std::string> args;
    // Points into the strings of args. Both are members so that the pointers stay valid after
    // start() returns, when tests still read command_line.
    std::vector<char*> argv;

    // Gives -1 when door_init returns normally and the exit code when the door halts. A result of
    // 0 therefore means that start-up failed, not that it worked.
    int start(const std::vector<std::string>& params) {
        args = {"gabblery"};
        args.insert(args.end(), params.begin(), params.end());
        argv.clear();
        // Done only after args is complete, because adding a string could move the others and
        // leave these pointers dangling.
        for (auto& a : args) argv.push_back(a.data());
        // argv ends with a null pointer, as main() receives it; the count passed below leaves it
        // out.
        argv.push_back(nullptr);
        try {
            door_init(static_cast<int>(args.size()), argv.data());
        } catch (const Halted& h) {
            return h.code;
        }
        return -1;
    }
    // Makes the node's directory with a drop file for "Caller N" on node N, so the name and number
    // read later tell which file was used. The path comes back without a "/" at its end.
    std::string node_dir(int node, const std::string& name) {
        const std::filesystem::path d = dir.path / ("node" + std::to_string(node));
        std::filesystem::create_directory(d);
        dir.write("node" + std::to_string(node) + "/" + name,
                  crlf_lines(door_sys_lines("COM0:", "", node, "Caller " + std::to_string(node))));
        return d.string();
    }
    std::string config(const std::string& type) {
        dir.write("door.cfg", type + "\r\n/no/such/dir\r\n\r\n\r\n0\r\n3\r\n" + dir.prefix() + "\r\n100\r\n0\r\n");
        return dir.file("door.cfg");
    }
    std::string screen_text() {
        std::string all;
        // All 25 rows, so that a failed check can print the whole screen.
        for (int r = 1; r <= 25; ++r) all += row_text(r) + "\n";
        return all;
    }
};

TEST_F(DropOption, ReplacesLineTwoWithTheNodesDirectoryOrFile) {
    const std::string cfg = config("gap");
    const std::string node2 = node_dir(2, "DOOR.SYS");
    const std::string node3 = node_dir(3, "door.sys");

    EXPECT_EQ(start({"--drop", node2, cfg, "7"}), -1) << screen_text();
    EXPECT_EQ(door_config.drop_file_dir, node2 + "/");
    EXPECT_EQ(caller_info.node_number, 2);
    EXPECT_EQ(caller_info.user_name, "Caller 2");
    EXPECT_EQ(door_config.irq_override, 7);  // the parameters after the file name keep their places
    // The options are gone from the numbering: the configuration file is parameter 1 although two
    // arguments stood before it.
    EXPECT_EQ(command_line.param(1), cfg);

    // Sets the fixture up again for a second start within one test. The scratch folder is a member
    // and is not made anew, so the files written above are still there.
    SetUp();
    EXPECT_EQ(start({"--drop=" + node3 + "/door.sys", cfg}), -1) << screen_text();
    EXPECT_EQ(door_config.drop_file_dir, node3 + "/");
    EXPECT_EQ(caller_info.node_number, 3);

    SetUp();
    EXPECT_EQ(start({cfg}), 0);  // without it, line 2 is read
    EXPECT_NE(screen_text().find("/no/such/dir/DOOR.SYS not found"), std::string::npos) << screen_text();
}

TEST_F(DropOption, TheBbsTypeStillComesFromLineOne) {
    const std::string cfg = config("DOOR32");
    const std::string node2 = node_dir(2, "DOOR.SYS");
    // Node 2's directory now holds two drop files with different callers and node numbers, 2 and
    // 5, so the checks can tell which one was read.
    dir.write("node2/DOOR32.SYS",
              "0\r\n0\r\n38400\r\nTest BBS\r\n1\r\nDoor Caller\r\nDoory\r\n100\r\n60\r\n1\r\n5\r\n");
    EXPECT_EQ(start({"--drop", node2, cfg}), -1) << screen_text();
    EXPECT_EQ(caller_info.user_name, "Door Caller");  // DOOR32.SYS, not the DOOR.SYS beside it
    EXPECT_EQ(caller_info.node_number, 5);
}

// A drop file named on the command line is read itself, whatever its
// name; a file of the format's usual name beside it is another caller's.
TEST_F(DropOption, NamingAFileReadsThatFile) {
    const std::string node2 = node_dir(2, "DOOR.SYS");
    const std::string dorinfo =
        "BBS\r\nSy\r\nSop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nDora\r\nInfo\r\nOslo\r\n1\r\n10\r\n30\r\n";
    // Not a usable drop file: if the door took this one instead of the file named, the checks of
    // the caller's name and node would fail.
    dir.write("node2/DORINFO1.DEF", "stale\r\n");
    dir.write("node2/DORINFO3.DEF", dorinfo);
    EXPECT_EQ(start({"--drop", node2 + "/DORINFO3.DEF", config("RBBS")}), -1) << screen_text();
    // The format has first and last name on separate lines, and they are joined with a blank.
    EXPECT_EQ(caller_info.user_name, "Dora Info");
    EXPECT_EQ(caller_info.node_number, 3);  // as its name says

    SetUp();
    // The contents follow DOOR.SYS under another name. Node 6 sets it apart from the DOOR.SYS of
    // node 2 in the same directory.
    dir.write("node2/caller.sys", crlf_lines(door_sys_lines("COM0:", "", 6, "Named Caller")));
    EXPECT_EQ(start({"--drop=" + node2 + "/caller.sys", config("GAP")}), -1) << screen_text();
    EXPECT_EQ(caller_info.user_name, "Named Caller");
    EXPECT_EQ(caller_info.node_number, 6);

    SetUp();
    // A missing file that was named directly ends the start, although a DOOR.SYS stands in that
    // directory: there is no falling back to it.
    EXPECT_EQ(start({"--drop", node2 + "/gone.sys", config("GAP")}), 0);
    // ASSERT, because the next check reads the first entry and must not run on an empty list.
    ASSERT_EQ(syslog_lines().size(), 1u);
    EXPECT_NE(syslog_lines()[0].find("--drop names '" + node2 + "/gone.sys', which does not exist"), std::string::npos)
        << syslog_lines()[0];
}

// Errors found while reading the options come out the same way as other start-up failures: the
// message is on the screen and the door halts with code 0.
TEST_F(DropOption, ABadOptionIsAStartUpFailure) {
    EXPECT_EQ(start({"--drop"}), 0);
    EXPECT_NE(screen_text().find("\xfe ERROR: --drop needs the drop file's directory!"), std::string::npos)
        << screen_text();
    // Starts afresh, so the message of the first failure is not what the next check reads.
    SetUp();
    EXPECT_EQ(start({"--colour", config("GAP")}), 0);
    EXPECT_NE(screen_text().find("Unknown option '--colour'"), std::string::npos) << screen_text();
}
}  // namespace
