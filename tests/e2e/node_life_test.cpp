// Doors that share a node directory beyond the plain case: one killed with
// SIGKILL (no exit steps ran), a node directory on a FUSE mount, where
// change notification does not reach and the periodic look carries the
// lines, and two views of one directory (FUSE and the directory itself),
// which do not see each other's locks.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "chat_nodes.hpp"
#include "line_harness.hpp"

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

// A caller on a door that reaches the node directory through a FUSE view,
// and one on a door that uses the directory itself: neither sees the
// other's lock, yet each lists the other and gets the other's lines.
struct ViewsOfOneShare : testing::TestWithParam<Dialect> {};

TEST_P(ViewsOfOneShare, DoorsOnAFuseViewAndOnTheDirectoryListAndHearEachOther) {
    WiredDoor direct(Wiring::stdio, true, {}, 2, {}, GetParam());
    const FuseMount fuse(direct.site.node_dir, direct.site.dir / "share");
    if (!fuse.mounted) GTEST_SKIP() << fuse.why;
    WiredDoor viewed(Wiring::stdio, true, {}, 1, fuse.at, GetParam());
    ASSERT_TRUE(viewed.to_chat_mode());
    ASSERT_TRUE(direct.to_chat_mode());
    direct.caller.send("from the directory\r");
    ASSERT_TRUE(viewed.both_show("from the directory"));
    viewed.caller.send("over the share\r");
    ASSERT_TRUE(direct.both_show("over the share"));
    for (WiredDoor* d : {&viewed, &direct}) {
        d->caller.send("/");
        ASSERT_TRUE(d->both_show("Choice"));
        d->caller.send("l");
        ASSERT_TRUE(d->both_show("End of list"));
        for (const char* row : {"  1 ...... Remote", "  2 ...... Remote"})
            EXPECT_TRUE(d->caller.view().contains(row)) << row << "\n" << d->caller.view().dump();
        d->caller.send(" ");
    }
    for (WiredDoor* d : {&viewed, &direct}) {
        d->door->kill(SIGTERM);
        d->door->wait_exit();
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, ViewsOfOneShare, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
