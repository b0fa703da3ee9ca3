// Callers who work against the door's line: one who stops reading, one who
// says XOFF and then nothing, one who floods, one who pastes a burst. None
// may keep the sysop's F9 from ending the door at once, and a paste keeps
// every line.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "../../bench/proc_cpu.hpp"
#include "../unit/live_node.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string f9 = "\x1b[20~";
// "At once", with room for a loaded test machine; the note has the figures.
constexpr int f9_bound_ms = 3000;

// F9 on the sysop's keyboard; the door must end with 0 within the bound.
void expect_f9_ends_door(WiredDoor& d) {
    const auto pressed = Clock::now();
    d.sysop.send(f9);
    const ExitStatus s = d.door->wait_exit(10000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
    EXPECT_TRUE(exited_with(s, 0)) << d.sysop.dump();
    EXPECT_LT(ms, f9_bound_ms) << "F9 took " << ms << " ms";
    testing::Test::RecordProperty("f9_ms", static_cast<int>(ms));
}

// A socket as stdio, a pseudo-terminal as the serial tty, a telnet socket.
struct HeldLine : testing::TestWithParam<Wiring> {};

// In chat mode, typing while never reading, until the door is held.
void hold_by_never_reading(WiredDoor& d) {
    ASSERT_TRUE(d.to_chat_mode());
    d.caller.stop_reading(true);
    // Typed bytes are echoed: once the caller's side is full, every echo waits.
    // Lines shorter than a chat line keeps, as a full line echoes nothing more.
    std::string chunk;
    while (chunk.size() < 4096) chunk += std::string(63, 'a') + "\r";
    std::size_t sent = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
        sent += d.caller.send_some(chunk);
        d.door->settle(20);
    }
    ASSERT_GT(sent, 0u);
    // Held once what waits for the caller stops growing; with more input
    // waiting than the ring takes, the door then sleeps.
    for (int last = -1, unread = 0;; last = unread) {
        d.door->settle(500);
        ASSERT_EQ(::ioctl(d.caller.fd(), FIONREAD, &unread), 0);
        if (unread == last) break;
    }
}

TEST_P(HeldLine, OneWhoNeverReadsCannotHoldTheSysop) {
    WiredDoor d(GetParam());
    ASSERT_NO_FATAL_FAILURE(hold_by_never_reading(d));
    const long before = cpu_ticks(d.door->pid());
    d.door->settle(1000);
    EXPECT_LT(cpu_ticks(d.door->pid()) - before, sysconf(_SC_CLK_TCK) / 2) << "the held door spins";
    expect_f9_ends_door(d);
}

// The held door sleeps until something happens: a hang-up is one.
TEST_P(HeldLine, OneWhoNeverReadsAndHangsUpEndsTheDoor) {
    WiredDoor d(GetParam());
    ASSERT_NO_FATAL_FAILURE(hold_by_never_reading(d));
    const auto hung_up = Clock::now();
    d.caller.hang_up();
    EXPECT_TRUE(exited_with(d.door->wait_exit(10000), 0)) << d.sysop.dump();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up).count();
    EXPECT_LT(ms, f9_bound_ms) << "the ending took " << ms << " ms";
    testing::Test::RecordProperty("hangup_ms", static_cast<int>(ms));
}

TEST_P(HeldLine, XoffAndSilenceCannotHoldTheSysop) {
    WiredDoor d(GetParam());
    ASSERT_TRUE(d.both_show(question));
    d.caller.send("\x13");
    d.door->settle(100);
    d.sysop.send("y");  // the door has a screen to write, and it is held
    d.door->settle(500);
    EXPECT_FALSE(d.caller.view().contains("Please select your username"));
    expect_f9_ends_door(d);
}

INSTANTIATE_TEST_SUITE_P(Lines, HeldLine, testing::Values(Wiring::stdio, Wiring::tty, Wiring::door32_telnet),
                         [](const auto& p) { return wiring_name(p.param); });

struct Flood : testing::TestWithParam<Wiring> {};

TEST_P(Flood, CannotStarveTheSysop) {
    WiredDoor d(GetParam());
    const bool socket = GetParam() != Wiring::tty;
    ASSERT_TRUE(d.to_chat_mode());
    // A writer of its own, so the flood goes on while the test reads the
    // door. Backspaces on an empty line are not echoed: the flood is all
    // input, and the door's screen stays readable.
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> flooded{0};
    const int fd = d.caller.fd();
    std::thread writer([&] {
        const std::string chunk(65536, '\b');
        while (!stop) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = socket ? ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL)
                                     : ::write(fd, chunk.data(), chunk.size());
            if (n > 0)
                flooded += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
    });
    d.door->settle(1000);
    expect_f9_ends_door(d);
    stop = true;
    writer.join();
    testing::Test::RecordProperty("flooded_bytes", static_cast<int>(flooded.load()));
    EXPECT_GT(flooded.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Flood, testing::Values(Wiring::stdio, Wiring::tty),
                         [](const auto& p) { return wiring_name(p.param); });

// A paste far larger than the receive ring: every line arrives whole, with
// its Enter, and is posted to the other node on-line.
TEST(HostileCaller, APasteOfSeveralKilobytesKeepsEveryLine) {
    WiredDoor d(Wiring::stdio);
    write_file(d.site.node_dir / "Whoson.2", "Bob\r\nOslo\r\n2400\r\n");
    const LiveNode bob((d.site.node_dir / "Whoson.2").string());
    ASSERT_TRUE(d.to_chat_mode());
    std::string paste;
    std::set<std::string> lines;
    for (int i = 1; i <= 60; ++i) {
        std::string l = "pasted line " + std::to_string(i) + " " + std::string(80, static_cast<char>('a' + i % 26));
        lines.insert(l);
        paste += l + "\r";
    }
    ASSERT_GT(paste.size(), 5000u);
    d.caller.send(paste);
    auto posted = [&] {
        std::set<std::string> got;
        for (const auto& e : fs::directory_iterator(d.site.node_dir)) {
            if (e.path().filename().string().rfind("Msg2.", 0) != 0) continue;
            const std::string m = read_file(e.path());
            const auto third = m.find("\r\n", m.find("\r\n") + 2) + 2;
            got.insert(m.substr(third, m.find("\r\n", third) - third));
        }
        return got;
    };
    EXPECT_TRUE(d.door->wait_for([&] { return posted().size() >= lines.size(); }, 20000))
        << posted().size() << " of " << lines.size() << " lines posted";
    EXPECT_TRUE(posted() == lines) << "lines lost or changed";
    expect_f9_ends_door(d);
}

}  // namespace
}  // namespace e2e
