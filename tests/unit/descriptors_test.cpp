// The door's descriptor limit: raised at start as far as the hard limit
// goes (and put back for the programs it starts), and the share of it that
// what is kept open for speed may take.
#include "platform/descriptors.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run in a child: the limits are the process's.
int in_child(rlim_t soft, rlim_t hard, bool (*check)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit r { soft, hard };
        ::_exit(::setrlimit(RLIMIT_NOFILE, &r) == 0 && check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Descriptors, TheSoftLimitIsRaisedToTheHardOneAndCachesKeepAQuarterOfIt) {
    EXPECT_EQ(in_child(64, 512,
                       [] {
                           platform::descriptors_raise_limit();
                           struct rlimit r {};
                           const bool raised = ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur == 512 &&
                                               platform::descriptors_cache_cap() == 128;
                           // The sysop's shell gets the limit the door was given.
                           platform::descriptors_restore_limit();
                           return raised && ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur == 64;
                       }),
              0);
    EXPECT_EQ(in_child(256, 256,
                       [] {
                           platform::descriptors_raise_limit();
                           return platform::descriptors_cache_cap() == 64;
                       }),
              0);
}

}  // namespace
