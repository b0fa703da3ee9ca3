// Doors that share a node directory beyond the plain case: one killed with
// SIGKILL (no exit steps ran), and a node directory on a FUSE mount, where
// change notification does not reach and the periodic look carries the
// lines.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

struct Node {
    VirtualTerminal term;
    std::unique_ptr<DoorProcess> door;
};

struct NodeLife : testing::Test {
    DoorSite site;
    std::array<Node, 2> nodes;
    std::string node_dir = site.node_dir.string() + "/";

    Node& node(int n) { return nodes[static_cast<std::size_t>(n - 1)]; }

    void enter_chat(int n) {
        const auto dir = site.dir / ("node" + std::to_string(n));
        std::filesystem::create_directories(dir);
        std::vector<std::string> door_sys(36, "");
        door_sys[0] = "COM0:";
        door_sys[1] = "0";
        door_sys[3] = std::to_string(n);
        door_sys[9] = "Caller " + std::to_string(n);
        door_sys[14] = "10";
        door_sys[18] = "60";
        door_sys[19] = "GR";
        door_sys[35] = n == 1 ? "Countess" : "Enigma";
        write_file(dir / "DOOR.SYS", crlf_lines(door_sys));
        DoorConfig c = site.default_config();
        c.drop_dir = dir.string() + "/";
        c.node_dir = node_dir;
        write_file(dir / "door.cfg", c.bytes());
        Node& x = node(n);
        DoorOptions o = site.options(x.term);
        o.args = {(dir / "door.cfg").string()};
        x.door = std::make_unique<DoorProcess>(o);
        ASSERT_TRUE(x.door->wait_for(x.term, question));
        x.term.send("y");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please select your username"));
        x.term.send("2");
        ASSERT_TRUE(x.door->wait_for(x.term, "Please enter your choice"));
        x.term.send("3");
        ASSERT_TRUE(x.door->wait_for(x.term, "You have entered Chat Mode"));
    }
    void say(int n, const std::string& text) {
        node(n).term.send(text.substr(0, 1));
        ASSERT_TRUE(node(n).door->wait_for(node(n).term, "Type Message, ENTER to abort"));
        node(n).term.send(text.substr(1) + "\r");
    }
    bool has_message_for(int n) {
        for (const auto& e : std::filesystem::directory_iterator(site.node_dir))
            if (e.path().filename().string().rfind("Msg" + std::to_string(n) + ".", 0) == 0) return true;
        return false;
    }
};

TEST_F(NodeLife, KilledDoorIsNeitherListedNorPostedToAndItsNextStartSweeps) {
    enter_chat(1);
    enter_chat(2);
    node(2).door->kill(SIGKILL);
    node(2).door->wait_exit();
    ASSERT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.2"));  // no exit steps ran
    write_file(site.node_dir / ".gabblery-2-4242-1.tmp", "left by the killed door's post\r\n");

    Node& one = node(1);
    say(1, "anyone there");
    one.term.send("/");
    ASSERT_TRUE(one.door->wait_for(one.term, "Choice"));
    one.term.send("l");
    ASSERT_TRUE(one.door->wait_for(one.term, "End of list")) << one.term.dump();
    EXPECT_TRUE(one.term.contains("Countess")) << one.term.dump();
    EXPECT_FALSE(one.term.contains("Enigma")) << one.term.dump();
    EXPECT_FALSE(has_message_for(2));
    // Nobody but node 2 deletes node 2's files.
    EXPECT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.2"));
    EXPECT_TRUE(std::filesystem::exists(site.node_dir / ".gabblery-2-4242-1.tmp"));

    node(2).door.reset();
    node(2).term.drain();
    enter_chat(2);
    EXPECT_FALSE(std::filesystem::exists(site.node_dir / ".gabblery-2-4242-1.tmp"));
}

// A FUSE file system in front of the node directory (bindfs), as a network
// share would be.
struct FuseMount {
    std::filesystem::path at;
    bool mounted = false;
    std::string why;
    FuseMount(const std::filesystem::path& source, const std::filesystem::path& target) : at(target) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse is not available";
            return;
        }
        std::filesystem::create_directories(target);
        const std::string cmd = "bindfs " + source.string() + " " + target.string() + " 2>/dev/null";
        const int rc = std::system(cmd.c_str());
        mounted = rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
        if (!mounted) why = "bindfs could not mount the node directory (is the bindfs package installed?)";
    }
    ~FuseMount() {
        if (mounted) std::system(("fusermount -u " + at.string() + " 2>/dev/null").c_str());
    }
};

TEST_F(NodeLife, LinesCrossANodeDirectoryOnFuse) {
    const FuseMount fuse(site.node_dir, site.dir / "share");
    if (!fuse.mounted) GTEST_SKIP() << fuse.why;
    node_dir = fuse.at.string() + "/";
    enter_chat(1);
    enter_chat(2);
    say(1, "over the share");
    ASSERT_TRUE(node(2).door->wait_for(node(2).term, "over the share"));
    say(2, "and back");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "and back"));
    node(1).term.send("/");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Choice"));
    node(1).term.send("l");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "End of list"));
    EXPECT_TRUE(node(1).term.contains("Enigma")) << node(1).term.dump();
    for (int n : {1, 2}) {
        node(n).door->kill(SIGTERM);
        node(n).door->wait_exit();
    }
}

}  // namespace
}  // namespace e2e
