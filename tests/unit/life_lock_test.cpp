// Proof of life as a reader sees it: a lock it can see, a missing lock it
// can trust (the writer's mark shows the same inode of this boot), and a
// missing lock it cannot (another view of a share), where only a file that
// stood still for minutes counts as dead; and the live door's touch.
#include "platform/life_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/message_files.hpp"
#include "app/presence.hpp"
#include "chat_fixture.hpp"
#include "platform/wait.hpp"

namespace {

class LifeLock : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        presence_write();  // this door holds a lock of its own
    }
    // Node 2's file with the mark a door on another view (or file) leaves:
    // the attribute as a door wrote it for node 3's file, copied over.
    void mark_as_elsewhere(const LiveNode& two) {
        online(3, "Cy");
        char mark[256];
        const ssize_t n = ::fgetxattr(live[3]->fd, "user.gabblery.life", mark, sizeof mark);
        ASSERT_GT(n, 0);
        ASSERT_EQ(::fsetxattr(two.fd, "user.gabblery.life", mark, static_cast<std::size_t>(n), 0), 0);
    }
    platform::Life life_of_two() { return platform::life_lock_test(dir.file("Whoson.2")); }
    void touch_two() {
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, dir.file("Whoson.2").c_str(), now, 0);
    }
};

struct LockCase {
    const char* name;
    bool marked_here;     // the writer's mark shows this reader's view
    bool marked_foreign;  // a mark of another view
};

TEST_F(LifeLock, ALockSeenOrTrustedDecidesAtOnceAnUntrustedOneOnlyAfterStandingStill) {
    // clang-format off
    const LockCase cases[] = {
        {"marked here",          true,  false},
        {"no mark (a view without attributes)", false, false},
        {"marked on another view", false, true},
    };
    // clang-format on
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path / "Whoson.2");
        online(2, "Bob");
        if (!c.marked_here) {
            ASSERT_EQ(::fremovexattr(live[2]->fd, "user.gabblery.life"), 0);
        }
        if (c.marked_foreign) mark_as_elsewhere(*live[2]);
        EXPECT_EQ(life_of_two(), platform::Life::alive);
        // The lock is invisible here (another view) or its door died.
        live[2]->die();
        const platform::Life first = life_of_two();
        EXPECT_EQ(first, c.marked_here ? platform::Life::gone : platform::Life::alive);
        if (c.marked_here) continue;
        // Touched as a live door touches it: alive however long it goes on.
        for (int i = 0; i < 4; ++i) {
            fake_clock.now_ms += platform::life_refresh_ms;
            ::usleep(2000);
            touch_two();
            EXPECT_EQ(life_of_two(), platform::Life::alive) << i;
        }
        // Standing still: dead once it has for the whole stale time.
        fake_clock.now_ms += platform::life_stale_ms - 1;
        EXPECT_EQ(life_of_two(), platform::Life::alive);
        fake_clock.now_ms += 1;
        EXPECT_EQ(life_of_two(), platform::Life::gone);
        EXPECT_FALSE(presence_read(presence_file_name(2)).has_value());
        post_to_all_nodes("to the dead");
        EXPECT_FALSE(dir.has("Msg2.1"));
    }
}

// The door's waits touch its presence file, so that readers on other views
// see it move.
TEST_F(LifeLock, TheDoorsWaitsTouchItsPresenceFile) {
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("Whoson.1").c_str(), &before), 0);
    ::usleep(2000);
    platform::wait_for_activity(platform::life_refresh_ms - 1000);
    struct stat now {};
    ASSERT_EQ(::stat(dir.file("Whoson.1").c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    platform::wait_for_activity(2000);
    platform::wait_for_activity(0);
    ASSERT_EQ(::stat(dir.file("Whoson.1").c_str(), &now), 0);
    EXPECT_NE(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
