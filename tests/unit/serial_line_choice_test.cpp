// Which line the door opens for each way a BBS launches it, and how the
// host's settings are read.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/line_open.hpp"
#include "runtime/serial_line_choice.hpp"

using namespace runtime;

namespace {
using platform::LineTarget;
using platform::TelnetSetting;
using Kind = LineTarget::Kind;

// Whole targets are compared in these tests, so a line without a descriptor must carry -1 here,
// just as the choice and the parser return it.
const LineTarget ttyS0{Kind::device, "/dev/ttyS0", -1};
const LineTarget stdio_line{Kind::stdio, {}, -1};
const LineTarget no_line{};
const LineTarget fd3_line{Kind::fd, {}, 3};

// The table fixes the order of precedence. A COM port comes before the local line. DOOR32 types 1
// and 2 use their handle if it is open and stdin if not, even when a local line is set. Type 0 is
// the other way round: the local line comes first, then the handle, but only if it is a socket.
TEST(SerialLineChoice, EachWayOfLaunching) {
    // clang-format off
    const struct {
        const char* name;
        // 0 means that no COM port was given; 5 is out of range and yields no line instead of
        // falling back to another.
        int port;
        // Comm type, then handle. The handle is wider than an int, so a row can hold 1L << 40,
        // which no descriptor can match.
        Door32Line door32;
        bool local_logon;
        LineTarget local;
        // Unset lets the kind of line decide: {2, 4} turns decoding on, {1, 4} does not. Off
        // always wins over the kind of line in these rows, and on also makes the door negotiate.
        TelnetSetting telnet;
        LineTarget want;
        bool telnet_on, negotiate;
    } cases[] = {
        {"DOOR.SYS COM1 on its tty", 1, {}, false, no_line, TelnetSetting::unset, ttyS0, false, false},
        {"COM1 wins over a local line", 1, {}, false, stdio_line, TelnetSetting::unset, ttyS0, false, false},
        {"DOOR32 telnet handle", 0, {2, 4}, false, no_line, TelnetSetting::unset, {Kind::fd, {}, 4}, true, false},
        {"DOOR32 telnet, decoding left to the BBS", 0, {2, 4}, false, no_line, TelnetSetting::off, {Kind::fd, {}, 4},
         false, false},
        {"DOOR32 serial handle", 0, {1, 4}, false, no_line, TelnetSetting::unset, {Kind::fd, {}, 4}, false, false},
        {"DOOR32 handle wins over a local line", 0, {2, 3}, false, stdio_line, TelnetSetting::unset,
         {Kind::fd, {}, 3}, true, false},
        {"DOOR32 local with the caller on stdin", 0, {0, -1}, false, stdio_line, TelnetSetting::unset, stdio_line,
         false, false},
        {"COM0 with the caller on stdin", 0, {}, false, stdio_line, TelnetSetting::unset, stdio_line, false, false},
        {"raw TCP on stdin, the door as telnet server", 0, {}, false, stdio_line, TelnetSetting::on, stdio_line,
         true, true},
        {"DOOR32 telnet with handle -1: the caller on stdin", 0, {2, -1}, false, no_line, TelnetSetting::unset,
         stdio_line, true, false},
        {"DOOR32 telnet with handle -1, decoding left to the BBS", 0, {2, -1}, false, no_line, TelnetSetting::off,
         stdio_line, false, false},
        {"DOOR32 serial with a closed handle: the caller on stdin", 0, {1, 5}, false, no_line, TelnetSetting::unset,
         stdio_line, false, false},
        {"DOOR32 handle beyond a descriptor", 0, {2, 1L << 40}, false, no_line, TelnetSetting::unset, stdio_line, true,
         false},
        {"DOOR32 stdin wins over a local line", 0, {2, -1}, false, fd3_line, TelnetSetting::unset,
         stdio_line, true, false},
        {"DOOR32 comm type 3 is local", 0, {3, 7}, false, no_line, TelnetSetting::unset, {}, false, false},
        {"DOOR32 local with a socket handle: the caller's connection", 0, {0, 4}, false, no_line,
         TelnetSetting::unset, {Kind::fd, {}, 4}, true, false},
        {"DOOR32 local with a socket handle, decoding left to the BBS", 0, {0, 3}, false, no_line, TelnetSetting::off,
         {Kind::fd, {}, 3}, false, false},
        {"DOOR32 local with a handle that is no socket", 0, {0, 1}, false, no_line, TelnetSetting::unset, {}, false,
         false},
        {"a local line wins over a DOOR32 local socket", 0, {0, 4}, false, stdio_line, TelnetSetting::unset,
         stdio_line, false, false},
        {"local logon never takes a DOOR32 local socket", 0, {0, 4}, true, no_line, TelnetSetting::unset, {}, false,
         false},
        {"local logon never takes the local line", 0, {}, true, stdio_line, TelnetSetting::on, {}, false, false},
        {"COM5 is no port", 5, {}, false, no_line, TelnetSetting::unset, {}, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Handles below 5 are open here, as the BBS left them; 3 and 4 are sockets.
        const bool handle_open = c.door32.handle >= 0 && c.door32.handle < 5;
        // Handle 1 is left out on purpose: it is open but no socket, which is what separates the
        // two type 0 rows {0, 4} and {0, 1}.
        const bool handle_socket = c.door32.handle == 3 || c.door32.handle == 4;
        // The two flags stand in for looking at real descriptors, so the outcome does not depend
        // on what the test process has open. Handles 5 and 1L << 40 both count as closed.
        CallerLineWiring wiring{c.port >= 1 && c.port <= 4 ? ttyS0 : LineTarget{}, c.local, c.telnet, handle_open,
                                handle_socket};
        const CallerLineChoice got = choose_caller_line(c.port, c.door32, c.local_logon, wiring);
        EXPECT_EQ(got.target, c.want) << c.name;
        EXPECT_EQ(got.options.telnet, c.telnet_on) << c.name;
        EXPECT_EQ(got.options.negotiate, c.negotiate) << c.name;
    }
}

// A refusal is reported apart from having no line: the target is empty in both, but here refused
// is set and the label still names the device that was turned down.
TEST(SerialLineChoice, TheSystemConsoleIsNoDefaultLine) {
    CallerLineWiring wiring{ttyS0, stdio_line, TelnetSetting::unset};
    wiring.com_is_console = true;
    const CallerLineChoice got = choose_caller_line(1, {}, false, wiring);
    EXPECT_TRUE(got.refused);
    EXPECT_EQ(got.target, LineTarget{});
    EXPECT_EQ(got.label, "COM1 line '/dev/ttyS0'");
    // The same wiring with only this flag changed gives the line back, so the flag alone causes
    // the refusal.
    wiring.com_is_console = false;
    EXPECT_FALSE(choose_caller_line(1, {}, false, wiring).refused);
    EXPECT_EQ(choose_caller_line(1, {}, false, wiring).target, ttyS0);
}

// The text has the layout of Linux's /proc/consoles: name, flags, then major:minor. A match on
// either the name or the device number is enough.
TEST(LineTargetText, SystemConsolesByNameOrDevice) {
    const std::string consoles = "tty0                 -WU (E  p  )    4:1\n"
                                 "ttyS0                -W- (EC Np a)    4:64\n";
    EXPECT_TRUE(platform::consoles_include(consoles, "ttyS0", 4, 64));
    EXPECT_TRUE(platform::consoles_include(consoles, "ttyS0", 0, 0));  // by name
    EXPECT_TRUE(platform::consoles_include(consoles, "ttyX", 4, 64));  // by device
    EXPECT_FALSE(platform::consoles_include(consoles, "ttyS1", 4, 65));
    // Both values are mere prefixes of a listed entry, ttyS of ttyS0 and 4:6 of 4:64, so fields
    // must be compared whole.
    EXPECT_FALSE(platform::consoles_include(consoles, "ttyS", 4, 6));
    EXPECT_FALSE(platform::consoles_include("", "ttyS0", 4, 64));
    // The reverse case: the listed name and number are longer than those asked for.
    EXPECT_FALSE(platform::consoles_include("ttyS00 -W- (EC p a) 4:640", "ttyS0", 4, 64));
}

TEST(LineTargetText, OnlyAConnectedStreamSocketIsACallersConnection) {
    int pair[2], datagrams[2], pipe_ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // A stream socket of the right type but without a peer, so the type alone cannot decide.
    const int unconnected = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(unconnected, 0);
    EXPECT_TRUE(platform::descriptor_is_connected_socket(pair[0]));
    EXPECT_FALSE(platform::descriptor_is_connected_socket(unconnected));
    // This one has a peer, but it is a datagram socket.
    EXPECT_FALSE(platform::descriptor_is_connected_socket(datagrams[0]));
    EXPECT_FALSE(platform::descriptor_is_connected_socket(pipe_ends[0]));
    EXPECT_FALSE(platform::descriptor_is_connected_socket(-1));
    // Cut down to 32 bits this would be 0, the number of stdin, so the range has to be checked
    // before narrowing.
    EXPECT_FALSE(platform::descriptor_is_connected_socket(1L << 40));
    for (int fd : {pair[0], pair[1], datagrams[0], datagrams[1], pipe_ends[0], pipe_ends[1], unconnected}) ::close(fd);
    // Closed numbers are handed out again by the next open, so this check comes straight after the
    // loop.
    EXPECT_FALSE(platform::descriptor_is_connected_socket(pair[0]));
}

// The setting names the very device that COM1 has by default. The answer is still false, whatever
// consoles the host has, because the check covers only a default that nobody chose.
TEST(LineTargetText, ASettingMayNameTheSystemConsole) {
    ::setenv("GABBLERY_COM1", "/dev/ttyS0", 1);
    EXPECT_FALSE(platform::com_port_default_is_console(1));
    ::unsetenv("GABBLERY_COM1");
}

TEST(SerialLineChoice, LabelsNameTheLineForTheSysop) {
    EXPECT_EQ(choose_caller_line(2, {}, false, {{Kind::device, "/dev/ttyUSB0", -1}, {}, {}}).label,
              "COM2 line '/dev/ttyUSB0'");
    // The fourth value marks the handle as open; without it the choice would fall back to stdin
    // and the label would say so.
    EXPECT_EQ(choose_caller_line(0, {2, 9}, false, {{}, {}, {}, true}).label, "DOOR32.SYS line handle 9");
    EXPECT_EQ(choose_caller_line(0, {2, -1}, false, {}).label, "DOOR32.SYS line 'stdio'");
    // The label writes a descriptor in the same form that parse_line_target reads.
    EXPECT_EQ(choose_caller_line(0, {}, false, {{}, {Kind::fd, {}, 3}, {}}).label, "local line 'fd:3'");
}

// Words are matched exactly, in lower case, and a descriptor must be a number from 0 up that fits
// an int; 9999999999 does not. Other text is kept whole as a device path, so a typing error shows
// up when the line is opened.
TEST(LineTargetText, Parsing) {
    const struct {
        const char* text;
        LineTarget want;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"stdio", stdio_line},
        {"fd:0", {Kind::fd, {}, 0}},
        {"fd:12", {Kind::fd, {}, 12}},
        {"fd:", {Kind::device, "fd:", -1}},  // not a number: taken as a path, which fails to open
        {"fd:-1", {Kind::device, "fd:-1", -1}},
        {"fd:9999999999", {Kind::device, "fd:9999999999", -1}},
        {"/dev/pts/3", {Kind::device, "/dev/pts/3", -1}},
        {"STDIO", {Kind::device, "STDIO", -1}},
    };
    // A null text cannot be streamed as a C string, hence the substitute in the message.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_line_target(c.text), c.want) << (c.text ? c.text : "null");
    EXPECT_EQ(platform::parse_telnet_setting(nullptr), TelnetSetting::unset);
    // Unlike the line names, this setting is also accepted in capitals.
    EXPECT_EQ(platform::parse_telnet_setting("ON"), TelnetSetting::on);
    EXPECT_EQ(platform::parse_telnet_setting("off"), TelnetSetting::off);
    EXPECT_EQ(platform::parse_telnet_setting("0"), TelnetSetting::off);
    // An unknown word counts as no setting, which leaves the decision to the kind of line.
    EXPECT_EQ(platform::parse_telnet_setting("maybe"), TelnetSetting::unset);
}

TEST(LineTargetText, ComPortsDefaultToTheirSerialDevices) {
    ::unsetenv("GABBLERY_COM3");
    // Device numbers start at 0 and COM ports at 1, so COM3 is ttyS2. The variable is removed
    // first, or a value from the host's environment would decide the result.
    EXPECT_EQ(platform::com_port_line(3), (LineTarget{Kind::device, "/dev/ttyS2", -1}));
    ::setenv("GABBLERY_COM3", "stdio", 1);
    EXPECT_EQ(platform::com_port_line(3), stdio_line);
    ::setenv("GABBLERY_COM3", "", 1);
    EXPECT_EQ(platform::com_port_line(3), (LineTarget{Kind::device, "/dev/ttyS2", -1}));
    ::unsetenv("GABBLERY_COM3");
}
}  // namespace
