// The serial driver on real host lines, on the real clock: output in bursts
// over a socket, telnet on a socket, XOFF holding what is queued, hang-ups
// reported like the hang-up signal, a pseudo-terminal as a tty, and which
// line serial_open takes from the host's wiring.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "door_fixture.hpp"
#include "platform/line_fd.hpp"
#include "platform/line_open.hpp"
#include "platform/wait.hpp"
#include "runtime/serial.hpp"

namespace {
// Owns one descriptor, with -1 standing for none. Copying is deleted because two owners would each
// close the same number, and the second close could hit a descriptor opened since. Tests assign
// the field directly, which closes nothing, so an Fd has to be empty before it is filled again.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset() {
        if (fd >= 0) ::close(fd);
        // Forgetting the number makes a second reset do nothing, so a test can close an end early
        // and still leave the destructor to run.
        fd = -1;
    }
};

// What the caller's side can read within `ms`, one read per record.
std::vector<std::string> records(int fd, int ms) {
    std::vector<std::string> got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Only the first wait lasts `ms`; once something has arrived, 50 ms of silence ends the
        // collection. Silence on the first wait gives an empty vector, which tests use to show
        // that nothing was sent. A closed or failed line returns what was read so far.
        if (::poll(&p, 1, got.empty() ? ms : 50) <= 0) return got;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.emplace_back(buffer, static_cast<std::size_t>(n));
    }
}

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const auto& p : parts) all += p;
    return all;
}

// The assertion returns from this helper only, so after a short write the calling test goes on
// with the failure recorded.
void put(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string take_ring() {
    std::string s;
    while (serial_rx_ready()) s += static_cast<char>(serial_rx_byte());
    return s;
}

// The driver is given a bare pointer to the line that host_line owns, so every teardown detaches
// first, then destroys the line, then closes the descriptors under it.
class SerialLine : public DoorFixture {
protected:
    Fd door_end, caller_end;
    std::unique_ptr<platform::CallerLine> host_line;

    void SetUp() override {
        DoorFixture::SetUp();
        platform::set_clock(nullptr);
        // A hang-up is reported as the hang-up signal once the door handles it.
        platform::install_signal_handlers();
        caller_info.baud_rate = 38400;
    }
    void TearDown() override {
        serial_attach(nullptr);
        host_line.reset();
        ended_like_a_hang_up();
        DoorFixture::TearDown();
    }
    // Consumes a pending ending, which would otherwise end the next test's first wait.
    static bool ended_like_a_hang_up() {
        // Without a pending ending this returns false, so tests can also use it to assert that a
        // hang-up was noticed. True needs the halt to be thrown, and with exit code 0.
        if (!platform::termination_requested()) return false;
        try {
            platform::halt_if_terminated();
        } catch (const Halted& h) {
            return h.code == 0;
        }
        return false;
    }
    // The socket type decides what the caller's side can see: SOCK_SEQPACKET keeps the bounds of
    // each write, SOCK_STREAM does not, so stream tests compare joined bytes. One descriptor
    // serves as both input and output.
    void socket_line(int type, platform::LineOptions options = {}) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, sv), 0);
        door_end.fd = sv[0];
        caller_end.fd = sv[1];
        host_line = platform::fd_line({door_end.fd, door_end.fd, false}, options);
        serial_attach(host_line.get());
    }
};

TEST_F(SerialLine, OutputLeavesInBurstsInOrder) {
    // A sequenced-packet socket shows every write as one record.
    socket_line(SOCK_SEQPACKET);
    std::string screen;
    // Two and a half queues' worth: two full queues leave unasked and the last half waits for the
    // flush, three records in all. The running alphabet makes a lost or swapped piece show in the
    // joined text.
    for (std::size_t i = 0; i < platform::line_queue_size * 5 / 2; ++i) screen += static_cast<char>('A' + i % 26);
    remote_write(screen);
    const std::vector<std::string> before_flush = records(caller_end.fd, 100);
    EXPECT_EQ(before_flush.size(), 2u) << "a full queue leaves on its own";
    serial_flush();
    std::vector<std::string> all = before_flush;
    for (auto& r : records(caller_end.fd, 1000)) all.push_back(r);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].size(), platform::line_queue_size);
    EXPECT_EQ(joined(all), screen);

    // A short piece goes out at the next flush, in one write.
    door_write("menu");
    EXPECT_TRUE(records(caller_end.fd, 50).empty());
    serial_flush();
    EXPECT_EQ(records(caller_end.fd, 1000), std::vector<std::string>{"menu"});
}

TEST_F(SerialLine, TelnetDoublesFFhOutAndAnswersAndDropsCommandsIn) {
    socket_line(SOCK_STREAM, {true, false});
    remote_write("\xff\x01");
    serial_flush();
    EXPECT_EQ(joined(records(caller_end.fd, 1000)), "\xff\xff\x01");
    // The length is explicit because the bytes contain a NUL, which would end a plain literal at
    // seven. The literal is split after \x01 because a following b would be read as another hex
    // digit.
    put(caller_end.fd, std::string("a\xff\xfd\x01"
                                   "b\r\0c\r\n",
                                   10));
    EXPECT_TRUE(serial_carrier());
    // The three command bytes FF FD 01 vanish, and CR NUL and CR LF each arrive as a single CR.
    EXPECT_EQ(take_ring(), "ab\rc\r");
    serial_flush();
    EXPECT_EQ(joined(records(caller_end.fd, 1000)), "\xff\xfb\x01");  // WILL ECHO
}

TEST_F(SerialLine, ServerOfferGoesOutFirst) {
    socket_line(SOCK_STREAM, {true, true});
    door_write("x");
    serial_flush();
    // Three commands of three bytes each, WILL ECHO, WILL SUPPRESS-GO-AHEAD and DO
    // SUPPRESS-GO-AHEAD, precede the door's first byte.
    EXPECT_EQ(joined(records(caller_end.fd, 1000)), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03x");
}

TEST_F(SerialLine, XoffHoldsWhatIsQueuedUntilXon) {
    socket_line(SOCK_STREAM);
    remote_write("abc");
    put(caller_end.fd, "\x13");
    // XOFF is still unread in the socket at this point, so the flush has to take in input before
    // it writes, or "abc" would slip out.
    serial_flush();
    EXPECT_TRUE(records(caller_end.fd, 200).empty());
    put(caller_end.fd, "\x11");
    serial_flush();
    EXPECT_EQ(joined(records(caller_end.fd, 1000)), "abc");
    EXPECT_EQ(take_ring(), "");
}

TEST_F(SerialLine, HangUpIsLossOfCarrierAndEndsLikeTheHangUpSignal) {
    const struct {
        const char* name;
        bool by_writing;
    } cases[] = {{"noticed reading", false}, {"noticed writing (broken pipe)", true}};
    for (const auto& c : cases) {
        socket_line(SOCK_STREAM);
        if (c.by_writing) {
            ::shutdown(caller_end.fd, SHUT_RD);  // nothing to read as an end: only the write fails
            remote_write("x");
            serial_flush();
        } else {
            // Bytes sent before the close must still reach the ring, although carrier is already
            // reported lost.
            put(caller_end.fd, "bye");
            caller_end.reset();
        }
        EXPECT_FALSE(serial_carrier()) << c.name;
        EXPECT_EQ(take_ring(), c.by_writing ? "" : "bye") << c.name;
        EXPECT_TRUE(ended_like_a_hang_up()) << c.name;
        // The dead line no longer wakes the door's wait.
        EXPECT_FALSE(platform::wait_for_activity(100)) << c.name;
        // The next case reuses the same members, so this repeats by hand the order TearDown keeps.
        serial_attach(nullptr);
        host_line.reset();
        door_end.reset();
        caller_end.reset();
    }
}

TEST_F(SerialLine, StdioOnOneSocketIsGivenBackBlockingAsTheBbsHadIt) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    door_end.fd = sv[0];
    caller_end.fd = sv[1];
    // O_NONBLOCK belongs to the open socket and not to the descriptor, so both numbers share it.
    // Flags saved from the second after the first was switched would already say non-blocking, and
    // restoring them would leave the BBS with the wrong mode.
    Fd out(::dup(door_end.fd));  // standard output: the same open socket as standard input
    host_line = platform::fd_line({door_end.fd, out.fd, false}, {});
    EXPECT_NE(::fcntl(door_end.fd, F_GETFL) & O_NONBLOCK, 0);
    host_line->close();
    EXPECT_EQ(::fcntl(door_end.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_GE(::fcntl(out.fd, F_GETFD), 0) << "descriptors the door did not open stay open";
}

// The master side plays the caller and the slave side is the door's tty. The fixture keeps its own
// slave descriptor open, so the settings can still be read after the driver has closed its line.
class PtyLine : public SerialLine {
protected:
    Fd master, slave;
    std::string slave_path;
    struct termios original {};

    void SetUp() override {
        SerialLine::SetUp();
        char name[128] = {};
        ASSERT_EQ(::openpty(&master.fd, &slave.fd, name, nullptr, nullptr), 0);
        slave_path = name;
        ASSERT_EQ(::tcgetattr(slave.fd, &original), 0);
    }
    void TearDown() override {
        ::unsetenv("GABBLERY_COM1");
        SerialLine::TearDown();
    }
};

// A tty's bursts stay short, so that XOFF or a caller who stops reading
// stops the output soon; a socket's are longer.
TEST_F(PtyLine, ATtysQueueIsShorterThanASockets) {
    host_line = platform::fd_line({slave.fd, slave.fd, false}, {});
    EXPECT_EQ(host_line->room(), platform::tty_line_queue_size);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // Declared before the line that uses them, so the line is destroyed first and the descriptors
    // close after it.
    Fd a, b;
    a.fd = sv[0];
    b.fd = sv[1];
    const auto socket_line = platform::fd_line({a.fd, a.fd, false}, {});
    EXPECT_EQ(socket_line->room(), platform::line_queue_size);
    EXPECT_LT(platform::tty_line_queue_size, platform::line_queue_size);
}

TEST_F(PtyLine, ATtyIsRawAtTheNearestRateAndGivenBackAsItWas) {
    // The line's own hang-up on close is among what it gets back.
    original.c_cflag |= HUPCL;
    ASSERT_EQ(::tcsetattr(slave.fd, TCSANOW, &original), 0);
    host_line = platform::fd_line({slave.fd, slave.fd, false}, {});
    serial_attach(host_line.get());
    // 14400 is not a standard termios speed and lies 4800 from both 9600 and 19200; the higher one
    // is expected.
    serial_configure(14400, 8, 'N', 1);
    struct termios mode {};
    ASSERT_EQ(::tcgetattr(slave.fd, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(mode.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
    // One comparison checks two things: eight data bits are set, and HUPCL, switched on above, is
    // off while the door has the line.
    EXPECT_EQ(mode.c_cflag & (HUPCL | CSIZE), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B19200));
    EXPECT_NE(::fcntl(slave.fd, F_GETFL) & O_NONBLOCK, 0);

    // The kernel leaves XON/XOFF to the driver; CTS and carrier hold while
    // the other side is open.
    put(master.fd, "\x13");
    EXPECT_TRUE(serial_carrier());
    EXPECT_TRUE(serial_port().ring.xoff);
    // Besides showing that CR and LF pass unchanged, these bytes release the XOFF sent above;
    // otherwise the flush below would hold its output.
    put(master.fd, "\r\n");
    EXPECT_EQ(take_ring(), "\r\n");
    remote_write("\n");
    serial_flush();
    EXPECT_EQ(joined(records(master.fd, 1000)), "\n");  // no CR added

    serial_close();
    ASSERT_EQ(::tcgetattr(slave.fd, &mode), 0);
    const struct termios& want = original;
    EXPECT_EQ(mode.c_lflag, want.c_lflag);
    EXPECT_EQ(mode.c_iflag, want.c_iflag);
    EXPECT_EQ(mode.c_cflag, want.c_cflag);
    EXPECT_EQ(::fcntl(slave.fd, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(PtyLine, ClosingTheOtherSideIsLossOfCarrier) {
    host_line = platform::fd_line({slave.fd, slave.fd, false}, {});
    serial_attach(host_line.get());
    EXPECT_TRUE(serial_carrier());
    master.reset();
    EXPECT_FALSE(serial_carrier());
    // With no input descriptor left to offer, a wait cannot keep waking on the dead line.
    EXPECT_EQ(host_line->input_fd(), -1);
    EXPECT_TRUE(ended_like_a_hang_up());
}

TEST_F(PtyLine, SerialOpenTakesTheWiredLineAndGivesACallerOnItASpeed) {
    ::setenv("GABBLERY_COM1", slave_path.c_str(), 1);
    caller_info.com_port = 1;
    // Zero is the speed of a local session, so a caller on a wired line must be given another one.
    caller_info.baud_rate = 0;
    serial_attach(nullptr);
    EXPECT_EQ(serial_open(1), "");
    ASSERT_TRUE(serial_is_open());
    EXPECT_EQ(caller_info.baud_rate, 38400);
    remote_write("hi");
    serial_flush();
    EXPECT_EQ(joined(records(master.fd, 1000)), "hi");
    serial_close();
}

TEST_F(PtyLine, SerialOpenWithoutAnyLineRunsTheSessionLocally) {
    caller_info.com_port = 0;
    // Starts non-zero so that the change to 0, which marks the session as local, is visible.
    caller_info.baud_rate = 2400;
    serial_attach(nullptr);
    ::unsetenv("GABBLERY_LOCAL_LINE");
    EXPECT_EQ(serial_open(0), "");
    EXPECT_FALSE(serial_is_open());
    EXPECT_EQ(caller_info.baud_rate, 0);
}

TEST_F(PtyLine, ALineThatCannotOpenIsAStartUpFailure) {
    ::setenv("GABBLERY_COM1", "/nonexistent/line", 1);
    caller_info.com_port = 1;
    serial_attach(nullptr);
    // serial_open reports failure through its returned text, an empty string being success, and
    // the text carries the system's reason for ENOENT.
    EXPECT_EQ(serial_open(1), "\xfe ERROR: Unable to open COM1 line '/nonexistent/line' (No such file or directory)!");
    EXPECT_FALSE(serial_is_open());
}
}  // namespace
