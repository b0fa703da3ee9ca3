/*
 * Checks which terminal is chosen as console for a given setting, and that a terminal already
 * claimed is refused to a second claimant. The first test is a plain table over choose_console.
 * The second opens a real pseudo-terminal, claims it by path in the test process, and forks
 * children that make the same terminal their controlling one and claim it as /dev/tty. A child's
 * answer travels back as its exit status, and the order of claims and releases decides which
 * answer is expected.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/console_choice.hpp"

namespace {
using platform::choose_console;
using platform::ConsoleChoice;

TEST(ConsoleChoice, SettingThenControllingTerminal) {
    using K = ConsoleChoice::Kind;
    const struct {
        const char* setting;
        bool tty_is_line;
        // An empty setting counts as unset. With nothing set, tty_is_line turns /dev/tty into
        // headless, while an explicit "tty" keeps the device even then. The last member is true
        // just for the non-empty settings.
        ConsoleChoice expected;
    } cases[] = {
        {nullptr, false, {K::device, "/dev/tty", false}}, {nullptr, true, {K::headless, "", false}},
        {"", false, {K::device, "/dev/tty", false}},      {"tty", true, {K::device, "/dev/tty", true}},
        {"none", false, {K::headless, "", true}},         {"/dev/pts/7", true, {K::device, "/dev/pts/7", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_console(c.setting, c.tty_is_line), c.expected) << (c.setting ? c.setting : "(unset)");
}
}  // namespace

namespace {
using platform::ConsoleClaim;

// A pseudo-terminal for the claims; the parent keeps both ends open.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256] = {};
        // The path stays empty when openpty fails, so a test can check it before making any claim.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
};

// What a process whose controlling terminal is `pty` gets when it claims
// /dev/tty.
ConsoleClaim claim_as_controlling(const Pty& pty) {
    const pid_t child = ::fork();
    // The child calls setsid first because only a session leader without a controlling terminal
    // can acquire one. It leaves by _exit, so the test runner's exit handlers and buffered output
    // are not run a second time.
    if (child == 0) {
        ::setsid();
        const int fd = ::open(pty.path.c_str(), O_RDWR);
        // Status 9 lies outside the range the parent accepts, so a failed setup comes back as
        // unknown and not as a claim result.
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(9);
        int lock = -1;
        ::_exit(static_cast<int>(platform::claim_console_terminal("/dev/tty", lock)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 2 ? static_cast<ConsoleClaim>(WEXITSTATUS(status))
                                                         : ConsoleClaim::unknown;
}

TEST(ConsoleClaims, ATerminalIsOneLiveDoorsConsoleAtATime) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    int first = -1, second = -1;
    ASSERT_EQ(platform::claim_console_terminal(pty.path, first), ConsoleClaim::claimed);
    EXPECT_EQ(platform::claim_console_terminal(pty.path, second), ConsoleClaim::busy);
    // A refused claim leaves the caller's descriptor at -1, so there is nothing to release for it.
    EXPECT_EQ(second, -1);
    // Through /dev/tty, the same device is seen behind it.
    EXPECT_EQ(claim_as_controlling(pty), ConsoleClaim::busy);
    platform::release_console_claim(first);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(claim_as_controlling(pty), ConsoleClaim::claimed);
    // The child's successful claim ended with its process, so the parent can claim the terminal
    // again without any release in between.
    ASSERT_EQ(platform::claim_console_terminal(pty.path, second), ConsoleClaim::claimed);
    platform::release_console_claim(second);
    // Something that is no terminal cannot be told apart: it is taken as before.
    int none = -1;
    EXPECT_EQ(platform::claim_console_terminal("/dev/null", none), ConsoleClaim::unknown);
    EXPECT_EQ(platform::claim_console_terminal("/nonexistent/tty", none), ConsoleClaim::unknown);
}
}  // namespace
