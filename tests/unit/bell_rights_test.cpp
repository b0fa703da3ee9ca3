// Doors of two users in one group on a group-writable setgid node
// directory: whether one may ring the other's bell follows the umask of the
// bell's door, as reading its node files does, and a ring refused is
// reported once. Real processes of two users (run as root; skipped
// otherwise).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/message_files.hpp"
#include "chat_fixture.hpp"
#include "platform/host_report.hpp"
#include "platform/node_bell.hpp"

namespace {

class BellRights : public ChatFixture {};

constexpr uid_t bell_user = 65533, ringing_user = 65534;
constexpr gid_t shared_group = 65534;

bool become_user(uid_t uid, mode_t mask) {
    ::umask(mask);
    return ::setgroups(0, nullptr) == 0 && ::setgid(shared_group) == 0 && ::setuid(uid) == 0;
}

int reports = 0;
void count_report(const char*, int, const std::string& text) {
    if (text.find("Cannot ring the bell") != std::string::npos) ++reports;
}

int exit_code_of(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RightsCase {
    mode_t umask;
    mode_t bell_mode;  // the socket's rights
    bool rung;         // the other user's ring arrives
};

TEST_F(BellRights, TheGroupRingsWhereItReadsNodeFilesAndARefusedRingIsReportedOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run doors as two other users";
    ASSERT_EQ(::chown(dir.path.c_str(), 0, shared_group), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 02770), 0);
    // clang-format off
    const RightsCase cases[] = {
        {002, 0660, true},
        {022, 0660, true},   // the group reads node files: it may ring
        {077, 0600, false},  // nothing for the group
    };
    // clang-format on
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.umask);
        std::filesystem::remove(dir.path / "rung");
        const pid_t bell = ::fork();
        if (bell == 0) {
            if (!become_user(bell_user, c.umask) || platform::bell_open(node_bell_name("2")) != 0) ::_exit(10);
            platform::bell_take_rings();  // the first take after opening always says "look"
            struct stat st {};
            if (::stat(dir.file(".gabblery-2-bell").c_str(), &st) != 0 || (st.st_mode & 07777) != c.bell_mode)
                ::_exit(11);
            dir.write("ready", "");
            while (!dir.has("rung")) ::usleep(1000);
            ::usleep(20000);
            const bool rang = platform::bell_take_rings();
            platform::bell_close();
            ::_exit(rang == c.rung ? 0 : 12);
        }
        int early = 0;  // the bell's door ended before it was ready
        while (!dir.has("ready") && ::waitpid(bell, &early, WNOHANG) == 0) ::usleep(1000);
        if (!dir.has("ready")) {
            ADD_FAILURE() << "the bell's door ended with " << (WIFEXITED(early) ? WEXITSTATUS(early) : -1);
            continue;
        }
        const pid_t ringer = ::fork();
        if (ringer == 0) {
            if (!become_user(ringing_user, 002)) ::_exit(20);
            become(1, "Ann", "Cape Town");
            platform::set_syslog_call(count_report);
            deliver_message("2", "Ann", "Cape Town", "one");
            deliver_message("2", "Ann", "Cape Town", "two");
            dir.write("rung", "");
            ::_exit(reports == (c.rung ? 0 : 1) ? 0 : 21);
        }
        EXPECT_EQ(exit_code_of(ringer), 0);
        EXPECT_EQ(exit_code_of(bell), 0);
        std::filesystem::remove(dir.path / "ready");
        for (const char* m : {"Msg2.1", "Msg2.2"}) std::filesystem::remove(dir.path / m);
    }
}

}  // namespace
