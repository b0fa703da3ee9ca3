// The attached view on a pseudo-terminal as this process's terminal: how
// it leaves the process when the door goes.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/reset.hpp"
#include "platform/attach_viewer.hpp"

namespace {
extern "C" void before_the_view(int) {}

// The sysop's SIGWINCH handler is theirs again once the view has ended.
TEST(AttachViewer, HandsTheResizeSignalBackAsItFoundIt) {
    app::app_reset();
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const winsize size{25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);
    // What the view draws is read off, so that its writes never block.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[4096];
        while (!done && ::read(master, buffer, sizeof buffer) > 0) {
        }
    });
    const int saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(slave, STDIN_FILENO);

    struct sigaction mine {};
    sigemptyset(&mine.sa_mask);
    mine.sa_handler = before_the_view;
    struct sigaction outer {};
    ASSERT_EQ(::sigaction(SIGWINCH, &mine, &outer), 0);

    int door[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, door), 0);
    ::close(door[1]);  // the door is gone at once
    EXPECT_EQ(platform::attach_view(door[0], {}, "hint"), platform::AttachEnd::door_ended);
    ::close(door[0]);

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGWINCH, &outer, &after), 0);
    EXPECT_EQ(after.sa_handler, before_the_view);

    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    done = true;
    ::close(slave);
    ::close(master);
    reader.join();
    app::app_reset();
}
}  // namespace
