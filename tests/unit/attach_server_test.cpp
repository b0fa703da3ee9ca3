// The door's side of attach, in this process, over real sockets: what a
// viewer receives, what its keys do, and that no viewer can hold the door.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../dead_socket.hpp"
#include "../temp_dir.hpp"
#include "door_fixture.hpp"
#include "platform/attach_server.hpp"
#include "platform/attach_socket.hpp"
#include "platform/console.hpp"
#include "platform/wait.hpp"
#include "runtime/sysop_attach.hpp"

namespace {
using namespace platform;

AttachHello hello() { return AttachHello{7, 0, "Sysop Test", "testing"}; }

struct AttachServer : testing::Test {
    TempDir dir;
    std::string socket;
    void SetUp() override {
        ::setenv("GABBLERY_RUNTIME_DIR", (dir.path / "run").c_str(), 1);
        console().keys.clear();
        console().screen = Screen{};
        ASSERT_TRUE(attach_serve(hello));
        socket = (dir.path / "run" / attach_socket_name(::getpid())).string();
    }
    void TearDown() override {
        attach_stop();
        ::unsetenv("GABBLERY_RUNTIME_DIR");
        console().keys.clear();
    }
    // A viewer connected and taken in by the door's wait.
    int connect_viewer() {
        const int fd = attach_connect(socket);
        EXPECT_GE(fd, 0);
        wait_for_activity(0);
        return fd;
    }
    void serve_a_while() {
        for (int i = 0; i < 5; ++i) wait_for_activity(10);
    }
};

TEST_F(AttachServer, AViewerGetsHelloThenTheScreenAndEachChange) {
    EXPECT_EQ(std::filesystem::status(dir.path / "run").permissions(), std::filesystem::perms::owner_all);
    screen_write_char(console().screen, 'A');
    const int fd = connect_viewer();
    std::string buffer;
    auto m = attach_receive(fd, buffer, 2000);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->type, attach_msg::hello);
    const auto h = attach_hello_decode(m->payload);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->node, 7);
    EXPECT_EQ(h->caller, "Sysop Test");
    EXPECT_EQ(h->pid, ::getpid());
    m = attach_receive(fd, buffer, 2000);
    ASSERT_TRUE(m && m->type == attach_msg::screen);
    EXPECT_EQ(attach_screen_decode(m->payload)->memory[0].ch, 'A');

    // An unchanged screen is not sent again; a changed one is.
    attach_publish(console().screen, 0);
    EXPECT_FALSE(attach_receive(fd, buffer, 100));
    screen_write_char(console().screen, 'B');
    attach_publish(console().screen, 0);
    m = attach_receive(fd, buffer, 2000);
    ASSERT_TRUE(m && m->type == attach_msg::screen);
    EXPECT_EQ(attach_screen_decode(m->payload)->memory[1].ch, 'B');
    ::close(fd);
}

TEST_F(AttachServer, KeysJoinTheConsolesAndAltDMarksTheViewersShell) {
    const int fd = connect_viewer();
    EXPECT_FALSE(attach_shell_requested());
    ASSERT_TRUE(attach_send_all(fd, attach_frame(attach_msg::keys, std::string("a\0\x41", 3))));
    EXPECT_TRUE(wait_for_activity(2000));
    EXPECT_EQ(console().keys, (std::deque<std::uint8_t>{'a', 0, 0x41}));
    EXPECT_FALSE(attach_shell_requested());
    ASSERT_TRUE(attach_send_all(fd, attach_frame(attach_msg::keys, std::string("\0\x20", 2))));
    EXPECT_TRUE(wait_for_activity(2000));
    EXPECT_TRUE(attach_shell_requested());
    // The viewer going away takes its shell request with it.
    ::close(fd);
    serve_a_while();
    EXPECT_FALSE(attach_shell_requested());
    EXPECT_EQ(attach_viewer_count(), 0);
}

TEST_F(AttachServer, GarbageDropsTheViewerAndOnlyIt) {
    const int good = connect_viewer();
    const int bad = connect_viewer();
    EXPECT_EQ(attach_viewer_count(), 2);
    ASSERT_TRUE(attach_send_all(bad, std::string("K\xff\xff\xff\xff", 5) + "junk"));
    serve_a_while();
    EXPECT_EQ(attach_viewer_count(), 1);
    EXPECT_TRUE(console().keys.empty());
    ASSERT_TRUE(attach_send_all(good, attach_frame(attach_msg::keys, "z")));
    EXPECT_TRUE(wait_for_activity(2000));
    EXPECT_EQ(console().keys, (std::deque<std::uint8_t>{'z'}));
    ::close(good);
    ::close(bad);
}

// A viewer that never reads: thousands of screens go by without a wait,
// and when it reads at last the newest screen is the one it ends on.
TEST_F(AttachServer, ASilentViewerNeverHoldsTheDoorAndCatchesUpWithTheNewest) {
    const int fd = connect_viewer();
    const auto start = std::chrono::steady_clock::now();
    Screen& s = console().screen;
    for (int i = 0; i < 5000; ++i) {
        s.at(1, 1).ch = static_cast<std::uint8_t>('0' + i % 10);
        s.at(2, 1).ch = static_cast<std::uint8_t>('0' + i / 10 % 10);
        s.at(3, 1).ch = static_cast<std::uint8_t>('0' + i / 100 % 10);
        s.at(4, 1).ch = static_cast<std::uint8_t>('0' + i / 1000 % 10);
        attach_publish(s, 0);
    }
    // 5000 screens of 4 kB are far more than any socket holds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::string buffer;
    std::string last;
    int screens = 0;
    for (int quiet = 0; quiet < 3;) {
        wait_for_activity(10);  // the door sends when there is room
        if (auto m = attach_receive(fd, buffer, 50)) {
            if (m->type == attach_msg::screen) {
                last = m->payload.substr(0, 8);
                ++screens;
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    EXPECT_EQ(last, std::string("9\x07"
                                "9\x07"
                                "9\x07"
                                "4\x07",
                                8));
    EXPECT_LT(screens, 1000);  // the ones in between were skipped, not queued
    ::close(fd);
}
// Viewers' keys wait in the console's queue up to 1024; what comes beyond
// that while the door does not read is dropped, from every viewer alike.
TEST_F(AttachServer, KeysBeyondTheQueuesRoomAreDropped) {
    const int one = connect_viewer();
    const int two = connect_viewer();
    ASSERT_TRUE(attach_send_all(one, attach_frame(attach_msg::keys, std::string(1000, 'a'))));
    serve_a_while();
    ASSERT_TRUE(attach_send_all(two, attach_frame(attach_msg::keys, std::string(100, 'b'))));
    serve_a_while();
    EXPECT_EQ(console().keys.size(), 1024u);
    EXPECT_EQ(console().keys.back(), 'b');
    console().keys.clear();
    ASSERT_TRUE(attach_send_all(one, attach_frame(attach_msg::keys, "c")));
    serve_a_while();
    EXPECT_EQ(console().keys, (std::deque<std::uint8_t>{'c'}));
    ::close(one);
    ::close(two);
}

// A viewer that floods is read 64 KiB per wake-up, so the wait goes back to
// its other sources: the flood's first 64 KiB begin and end on a key, and
// one wake-up takes both, while the garbage right behind them is seen only
// at a later wake-up.
TEST_F(AttachServer, AFloodIsReadSixtyFourKibPerWake) {
    const int fd = connect_viewer();
    const std::size_t bound = 64 * 1024;
    const std::string first = attach_frame(attach_msg::keys, "y");
    const std::string last = attach_frame(attach_msg::keys, "z");
    // A type the door ignores fills the 64 KiB between the keys.
    std::string flood = first +
                        attach_frame(attach_msg::screen, std::string(bound - first.size() - last.size() - 5, '.')) +
                        last;
    ASSERT_EQ(flood.size(), bound);
    flood += std::string("K\xff\xff\xff\xff", 5) + std::string(4096, '!');
    ASSERT_EQ(::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT), static_cast<ssize_t>(flood.size()));

    EXPECT_TRUE(wait_for_activity(2000));
    EXPECT_EQ(console().keys, (std::deque<std::uint8_t>{'y', 'z'}));
    EXPECT_EQ(attach_viewer_count(), 1);
    serve_a_while();
    EXPECT_EQ(attach_viewer_count(), 0);
    ::close(fd);
}

// A message as long as the protocol allows may come in pieces, across
// many of the door's waits, without the viewer being taken for garbage.
TEST_F(AttachServer, ALongestMessageInPiecesIsTaken) {
    const int fd = connect_viewer();
    const std::string frame = attach_frame(attach_msg::keys, std::string(attach_max_payload, 'k'));
    const std::string all_but_last = frame.substr(0, frame.size() - 1);
    for (std::size_t at = 0; at < all_but_last.size(); at += 1000) {
        ASSERT_TRUE(attach_send_all(fd, all_but_last.substr(at, 1000)));
        wait_for_activity(0);
    }
    serve_a_while();  // every byte but the last taken in
    ASSERT_TRUE(attach_send_all(fd, frame.substr(frame.size() - 1)));
    serve_a_while();
    EXPECT_EQ(attach_viewer_count(), 1);
    EXPECT_EQ(console().keys.size(), 1024u);
    ::close(fd);
}

TEST_F(AttachServer, StopRemovesTheSocketAndEndsEveryConnection) {
    const int fd = connect_viewer();
    ASSERT_TRUE(std::filesystem::exists(socket));
    attach_stop();
    EXPECT_FALSE(std::filesystem::exists(socket));
    std::string buffer;
    while (attach_receive(fd, buffer, 2000)) {
    }
    char b;
    EXPECT_EQ(::recv(fd, &b, 1, MSG_DONTWAIT), 0);  // end of stream
    ::close(fd);
}

// A door killed outright leaves its socket; the next door to start finds
// nobody listening there and removes it, and keeps the living ones.
TEST_F(AttachServer, AStartingDoorRemovesDeadSocketsOnly) {
    const std::string dead = (dir.path / "run" / attach_socket_name(999999999)).string();
    const std::string stray = (dir.path / "run" / "notes.txt").string();
    ASSERT_NO_FATAL_FAILURE(leave_dead_socket(dead));
    dir.write("run/notes.txt", "x");
    attach_stop();
    ASSERT_TRUE(attach_serve(hello));
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_TRUE(std::filesystem::exists(stray));
    EXPECT_EQ(attach_live_sockets((dir.path / "run").string()), std::vector<std::string>{socket});
}

// A runtime directory that the door refuses (a link, a file, one it cannot
// make, someone else's) leaves it without a socket, and says why in the
// system log.
class AttachRefused : public DoorFixture {};

TEST_F(AttachRefused, TheDoorReportsWhyToTheSystemLog) {
    TempDir scratch;
    std::filesystem::create_directory(scratch.path / "real");
    std::filesystem::create_directory_symlink(scratch.path / "real", scratch.path / "link");
    scratch.write("file", "x");
    std::filesystem::create_directory(scratch.path / "theirs");
    const bool root = ::geteuid() == 0;
    if (root) {
        EXPECT_EQ(::chown((scratch.path / "theirs").c_str(), 4242, 4242), 0);
    }
    const std::string base = scratch.path.string();
    const struct {
        std::string dir, reason;
        bool needs_root;  // only root gives a directory away
    } cases[] = {
        {base + "/link", base + "/link is a symbolic link", false},
        {base + "/file", base + "/file is not a directory", false},
        {base + "/file/run", base + "/file/run cannot be made (Not a directory)", false},
        {base + "/theirs", base + "/theirs belongs to user 4242, not to user 0", true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) continue;
        syslog_lines().clear();
        ::setenv("GABBLERY_RUNTIME_DIR", c.dir.c_str(), 1);
        sysop_attach_start();
        ::unsetenv("GABBLERY_RUNTIME_DIR");
        EXPECT_EQ(syslog_lines(),
                  std::vector<std::string>{"gabblery|3|node 0: gabblery attach cannot reach this door: " + c.reason});
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path / "real"), {}), 0);
    }
}

}  // namespace
