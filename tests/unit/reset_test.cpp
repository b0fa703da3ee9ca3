// The reset every test starts from: whatever the door held open is
// closed and the process's descriptor limit handed back, as a fresh
// process has them, so that a test never runs on another's leftovers.
#include "platform/reset.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../temp_dir.hpp"
#include "app/chat_log.hpp"
#include "app/reset.hpp"
#include "platform/attach_server.hpp"
#include "platform/descriptors.hpp"
#include "platform/dir_watch.hpp"
#include "platform/life_lock.hpp"
#include "platform/node_bell.hpp"
#include "runtime/door.hpp"

namespace {

long open_descriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return std::distance(begin(fds), end(fds));
}

TEST(PlatformReset, ClosesEveryDescriptorThePlatformHeld) {
    platform::platform_reset();
    TempDir dir;
    ::setenv("GABBLERY_RUNTIME_DIR", (dir.path / "run").c_str(), 1);
    const long before = open_descriptors();
    const std::string bell = (dir / ".gabblery-1-bell").string();
    ASSERT_EQ(platform::bell_open(bell), 0);
    ASSERT_EQ(platform::bell_ring(bell), 0);  // its socket kept for the next ring
    ASSERT_EQ(platform::dir_watch_start(dir.path.string()), 0);
    const int presence = ::open((dir / "Whoson.1").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(presence, 0);
    ASSERT_EQ(platform::life_lock_take(presence), 0);
    ::close(presence);
    ASSERT_TRUE(platform::attach_serve(nullptr));
    EXPECT_GE(open_descriptors(), before + 5);

    platform::platform_reset();
    EXPECT_EQ(open_descriptors(), before);
    ::unsetenv("GABBLERY_RUNTIME_DIR");
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A door after the reset writes its transcript to the file it names, not
// to the one an earlier door had open, and the earlier one is closed.
TEST(AppReset, ANewDoorsTranscriptGoesToItsOwnFile) {
    app::app_reset();
    TempDir dir;
    const long before = open_descriptors();
    runtime::door_config.options.chat_log = (dir / "one.log").string();
    app::chat_log_open();
    app::app_reset();
    runtime::door_config.options.chat_log = (dir / "two.log").string();
    app::chat_log_open();
    app::chat_log_write("the second door's line");
    app::app_reset();
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(contents(dir / "one.log"), "");
    EXPECT_NE(contents(dir / "two.log").find("the second door's line"), std::string::npos);
}

// In a child: the limit is the process's.
TEST(PlatformReset, HandsTheRaisedLimitBackAndRaisesItAgainAfterwards) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit given { 64, 512 };
        struct rlimit r {};
        bool ok = ::setrlimit(RLIMIT_NOFILE, &given) == 0;
        platform::descriptors_raise_limit();
        platform::platform_reset();
        ok = ok && ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur == 64;
        platform::descriptors_raise_limit();
        ok = ok && ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur == 512;
        platform::descriptors_restore_limit();
        ok = ok && ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur == 64;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
