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

#include "chat_nodes.hpp"

namespace e2e {
namespace {

using NodeLife = ChatNodes;

TEST_F(NodeLife, KilledDoorIsNeitherListedNorPostedToAndItsNextStartSweeps) {
    enter_chat(1);
    enter_chat(2);
    node(2).door->kill(SIGKILL);
    node(2).door->wait_exit();
    ASSERT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.2"));  // no exit steps ran
    write_file(site.node_dir / ".gabblery-2-4242-1.tmp", "left by the killed door's post\r\n");

    ChatNode& one = node(1);
    say(1, "anyone there");
    one.term.send("/");
    ASSERT_TRUE(one.door->wait_for(one.term, "Choice"));
    one.term.send("l");
    ASSERT_TRUE(one.door->wait_for(one.term, "End of list")) << one.term.dump();
    EXPECT_TRUE(one.term.contains("Countess")) << one.term.dump();
    EXPECT_FALSE(one.term.contains("Amazing Grace")) << one.term.dump();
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
    EXPECT_TRUE(node(1).term.contains("Amazing Grace")) << node(1).term.dump();
    for (int n : {1, 2}) {
        node(n).door->kill(SIGTERM);
        node(n).door->wait_exit();
    }
}

}  // namespace
}  // namespace e2e
