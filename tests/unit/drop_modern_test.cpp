// CHAIN.TXT, TRIBBS.SYS and DOOR32.SYS, field by field.
#include <gtest/gtest.h>

#include "drop_fixture.hpp"

namespace {
using DropModern = DropFixture;

// The file gives the time left in seconds, so the minutes here are the fixture's value divided by
// 60. Location and node stay at their defaults in both variants.
CallerInfo chain_expected(std::string_view variant) {
    CallerInfo c;
    c.security_level = variant == "local" ? 255 : 110;
    if (variant == "local") {
        c.user_alias = "Sysop";
        c.user_name = "Charles Babbage";
        c.minutes_allowed = 120;  // 7200 seconds
        return c;
    }
    c.user_alias = "Enchantress";
    c.user_name = "Ada Lovelace";
    c.minutes_allowed = 59;  // 3540 seconds
    c.baud_rate = 38400;
    c.com_port = 1;
    return c;  // no location, and node_number 1 although line 32 says 3
}

// Plays the part that `speed` has in the CALLINFO.BBS rows. The 16-bit parameter is the type of
// the field, so a row can only expect a value that fits it.
void minutes(CallerInfo& c, std::int16_t m) { c.minutes_allowed = m; }

// Division drops the remainder toward zero: 90 / 60 gives 1, 59 / 60 gives 0, and -90 / 60 gives
// -1, not -2. The seconds need more than 16 bits: 36000 would wrap to -29536, while 600 minutes
// are expected. 3000000 seconds are 50000 minutes, which end at the limit of 32767. A number with
// leading blanks and decimals is accepted too.
TEST_F(DropModern, ChainFields) {
    // clang-format off
    check_fields("chain_txt", read_chain_txt, chain_expected,
                 {
                     {"telnet caller", "telnet", {}, nullptr},
                     {"local session", "local", {}, nullptr},
                     {"LF line ends", "telnet", {}, nullptr, true},
                     {"3600 seconds", "telnet", {{16, "3600"}}, [](CallerInfo& c) { minutes(c, 60); }},
                     {"90 seconds", "telnet", {{16, "90"}}, [](CallerInfo& c) { minutes(c, 1); }},
                     {"59 seconds", "telnet", {{16, "59"}}, [](CallerInfo& c) { minutes(c, 0); }},
                     {"-90 seconds truncate toward zero", "telnet", {{16, "-90"}}, [](CallerInfo& c) { minutes(c, -1); }},
                     {"seconds as a real number", "telnet", {{16, "  3540.00"}}, [](CallerInfo& c) { minutes(c, 59); }},
                     {"ten hours do not wrap", "telnet", {{16, "36000"}}, [](CallerInfo& c) { minutes(c, 600); }},
                     {"beyond 16 bits of minutes", "telnet", {{16, "3000000"}}, [](CallerInfo& c) { minutes(c, 32767); }},
                     {"ANSI flag 0", "telnet", {{14, "0"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                 });
    // clang-format on
}

// The local record leaves node, port and speed at their defaults of 1, 0 and 0; the city is the
// same in both variants.
CallerInfo tribbs_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = "Charles Babbage";
        c.user_alias = "Sysop";
        c.user_location = "London, UK";
        c.security_level = 255;
        c.minutes_allowed = 120;
        return c;
    }
    c.user_name = "Ada Lovelace";
    c.user_alias = "Enchantress";
    c.user_location = "London, UK";
    c.security_level = 110;
    c.minutes_allowed = 59;
    c.node_number = 2;
    c.com_port = 1;
    c.baud_rate = 38400;
    return c;
}

TEST_F(DropModern, TribbsFields) {
    check_fields("tribbs_sys", read_tribbs_sys, tribbs_expected,
                 {
                     {"telnet caller, TRIBBS.SYS", "telnet", {}, nullptr},
                     {"local session, tribbs.sys", "local", {}, nullptr},
                     {"LF line ends", "telnet", {}, nullptr, true},
                     {"y in lower case", "telnet", {{6, "y"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"no city", "telnet", {{9, ""}}, [](CallerInfo& c) { c.user_location = ""; }},
                 });
}

// Serves three variants. The telnet and serial records share the caller and differ in speed, ANSI
// flag and node.
CallerInfo door32_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = "Charles Babbage";
        c.user_alias = "Sysop";
        c.security_level = 255;
        c.minutes_allowed = 120;
        return c;  // comm type 0: speed 0 although the file says 38400
    }
    c.user_name = "Ada Lovelace";
    c.user_alias = "Enchantress";
    c.security_level = 110;
    c.minutes_allowed = 59;
    c.baud_rate = variant == "serial" ? 19200 : 38400;
    c.ansi_enabled = variant != "serial";  // emulation 0: ASCII
    c.node_number = variant == "serial" ? 2 : 3;
    return c;  // com_port 0: the handle is the line, not a COM number
}

TEST_F(DropModern, Door32Fields) {
    // The telnet and local fixtures are door32.sys with LF line ends, the
    // serial one DOOR32.SYS with CR LF.
    // clang-format off
    check_fields("door32_sys", read_door32_sys, door32_expected,
                 {
                     {"telnet caller", "telnet", {}, nullptr},
                     {"local session", "local", {}, nullptr},
                     {"serial caller", "serial", {}, nullptr},
                     {"emulation 2 is ANSI and above", "serial", {{10, "2"}}, [](CallerInfo& c) { c.ansi_enabled = true; }},
                     {"unknown comm type: local", "serial", {{1, "5"}}, [](CallerInfo& c) { c.baud_rate = 0; }},
                     {"WWIV writes seconds", "serial", {{4, "WWIV"}, {9, "480"}}, [](CallerInfo& c) { c.minutes_allowed = 8; }},
                     {"WWIV with its version, part minutes dropped", "serial", {{4, "wwiv 5.9"}, {9, "539"}},
                      [](CallerInfo& c) { c.minutes_allowed = 8; }},
                     {"a name that only begins like WWIV", "serial", {{4, "WWIVNET Hub"}, {9, "480"}},
                      [](CallerInfo& c) { c.minutes_allowed = 480; }},
            // clang-format on
        });
}

// Besides the caller record, the reader fills the global door32_line with the comm type and
// handle; CallerInfo has no field for them.
TEST_F(DropModern, Door32KeepsTheLineForTheSerialDriver) {
    const struct {
        const char* variant;
        int comm_type;
        long handle;
    } cases[] = {{"telnet", 2, 7}, {"local", 0, 0}, {"serial", 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // The local row expects 0 and 0 right after the telnet row left 2 and 7, so each row
        // starts from an empty record.
        door32_line = Door32Line{};
        stage("door32_sys", c.variant);
        EXPECT_EQ(run(read_door32_sys), "");
        EXPECT_EQ(door32_line.comm_type, c.comm_type);
        EXPECT_EQ(door32_line.handle, c.handle);
    }
}
}  // namespace

namespace {
// An allowance beyond 16 bits takes the largest one in every text format,
// never the low 16 bits (40000 would wrap to -25536 and end the session).
TEST_F(DropModern, AllowancesBeyondSixteenBitsAreClamped) {
    // CHAIN.TXT needs 3000000 because its line holds seconds: 3000000 / 60 is 50000 minutes, again
    // above 32767. The last row tests the lower end, where -70000 must become -32768; its low 16
    // bits would give -4464.
    const struct {
        const char* format;
        void (*read)();
        int line;
        const char* shown;  // minutes, or seconds for CHAIN.TXT
        std::int16_t minutes;
    } cases[] = {
        {"door_sys", read_door_sys, 19, "40000", 32767},        {"dorinfo1_def", read_dorinfo_def, 12, "40000", 32767},
        {"callinfo_bbs", read_callinfo_bbs, 5, "40000", 32767}, {"sfdoors_dat", read_sfdoors_dat, 7, "40000", 32767},
        {"tribbs_sys", read_tribbs_sys, 7, "40000", 32767},     {"door32_sys", read_door32_sys, 9, "40000", 32767},
        {"chain_txt", read_chain_txt, 16, "3000000", 32767},    {"door_sys", read_door_sys, 19, "-70000", -32768},
    };
    for (const auto& c : cases) {
        // The name comes from stage because its letter case depends on the fixture, as with
        // door32.sys.
        const std::string name = stage(c.format, "telnet");
        std::string bytes = staged(name);
        // patch_line finds lines by CR LF, so an LF fixture is converted first. Inserting the CR
        // moves the LF one place on, and the step of 2 lands just behind it: in "a\nb" the LF goes
        // from 1 to 2 and the search resumes at 3. A step of 1 would meet the same LF again
        // without end.
        if (bytes.find("\r\n") == std::string::npos)  // written with LF line ends
            for (std::size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; at += 2) bytes.insert(at, "\r");
        // Must come before patch_line, which reads the file back from disk.
        dir.write(name, bytes);
        patch_line(name, c.line, c.shown);
        caller_info = CallerInfo{};
        // Called directly and not through run, so a start-up failure leaves the test as a Halted
        // exception and the remaining rows do not run.
        c.read();
        // The format and the patched text identify the row, since there is no SCOPED_TRACE here
        // and door_sys occurs twice.
        EXPECT_EQ(caller_info.minutes_allowed, c.minutes) << c.format << " " << c.shown;
    }
}
}  // namespace
