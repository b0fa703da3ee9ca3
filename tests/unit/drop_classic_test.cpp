// DOOR.SYS, DORINFO1.DEF, CALLINFO.BBS and SFDOORS.DAT, field by field, as a
// BBS writes them for a telnet caller and for a local session, with the
// lines that change the outcome patched in.
#include <gtest/gtest.h>

#include <filesystem>

#include "drop_fixture.hpp"

namespace {
using DropClassic = DropFixture;

// The record a fixture should yield, compared by check_fields after the row's own edit. Fields not
// set here keep the CallerInfo defaults, among them ANSI on, node 1, speed 0 and port 0. Every
// variant but "local" gets the telnet record, so the "short" fixture starts from it too and its
// row only has to empty the alias.
CallerInfo door_sys_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = "Charles Babbage";
        c.user_alias = "Sysop";
        c.user_location = "Local console";
        c.security_level = 255;
        c.minutes_allowed = 120;
        c.node_number = 2;
        return c;  // COM0: no port and no speed, whatever line 2 says
    }
    c.user_name = "Ada Lovelace";
    c.user_alias = "Enchantress";
    c.user_location = "London, UK";
    c.security_level = 110;
    c.baud_rate = 38400;
    c.minutes_allowed = 59;
    c.node_number = 3;
    c.com_port = 1;
    return c;
}

// A row passes only if the reader returns without a message and the whole record matches, so
// fields outside the edit are checked as well. With COM0 the word "fast" must not be parsed as a
// number, or the read would fail. Level 65646 is 65536 + 110 and so reads as 110, the fixture's
// own level.
TEST_F(DropClassic, DoorSysFields) {
    // clang-format off
    check_fields("door_sys", read_door_sys, door_sys_expected,
                 {
                     {"telnet caller", "telnet", {}, nullptr},
                     {"COM0 and 2400: local, node still read", "local", {}, nullptr},
                     {"LF line ends", "telnet", {}, nullptr, true},
                     {"COM2:", "telnet", {{1, "COM2:"}}, [](CallerInfo& c) { c.com_port = 2; }},
                     {"COM1 without colon", "telnet", {{1, "COM1"}}, nullptr},
                     {"COM0 passes over a speed line that is no number", "telnet", {{1, "COM0:"}, {2, "fast"}},
                      [](CallerInfo& c) { c.com_port = 0, c.baud_rate = 0; }},
                     {"gr in lower case", "telnet", {{20, "gr"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"NG", "telnet", {{20, "NG"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"a city of commas and blanks is none", "telnet", {{11, " , ,"}},
                      [](CallerInfo& c) { c.user_location = ""; }},
                     {"a comma inside a city stays", "telnet", {{11, ", UK"}}, [](CallerInfo& c) { c.user_location = ", UK"; }},
                     {"GR with a trailing blank", "telnet", {{20, "GR "}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"ends after line 20", "short", {}, [](CallerInfo& c) { c.user_alias = ""; }},
                     {"16-bit fields keep the low 16 bits", "telnet", {{15, "65646"}, {19, "-1"}},
                      [](CallerInfo& c) { c.security_level = 110, c.minutes_allowed = -1; }},
                 });
    // clang-format on
}

// The name stands on two lines, first and last, and is joined by one blank; the result is expected
// as both name and alias. "SYSOP" with an empty last name therefore keeps its blank at the end in
// both fields.
CallerInfo dorinfo_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = "SYSOP ";  // empty last name: the joining blank stays
        c.user_alias = "SYSOP ";
        c.user_location = "LOCAL CONSOLE";
        c.security_level = 255;
        c.minutes_allowed = 120;
        return c;
    }
    c.user_name = "ADA LOVELACE";
    c.user_alias = "ADA LOVELACE";
    c.user_location = "LONDON, UK";
    c.security_level = 110;
    c.baud_rate = 19200;
    c.minutes_allowed = 59;
    c.com_port = 1;
    return c;  // node_number stays 1: the format has none
}

TEST_F(DropClassic, DorinfoFields) {
    // clang-format off
    check_fields("dorinfo1_def", read_dorinfo_def, dorinfo_expected,
                 {
                     {"telnet caller", "telnet", {}, nullptr},
                     {"COM0 and 0 BAUD, empty last name", "local", {}, nullptr},
                     {"LF line ends", "local", {}, nullptr, true},
                     {"JOHN SMITH", "telnet", {{7, "JOHN"}, {8, "SMITH"}},
                      [](CallerInfo& c) { c.user_name = c.user_alias = "JOHN SMITH"; }},
                     {"graphics 2 is ANSI too", "telnet", {{10, "2"}}, nullptr},
                     {"graphics 0 is not ANSI", "telnet", {{10, "0"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"graphics 3 is not ANSI", "telnet", {{10, "3"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"an empty city and state joined by a comma", "telnet", {{9, ", "}},
                      [](CallerInfo& c) { c.user_location = ""; }},
                     {"speed without suffix", "telnet", {{5, "2400"}}, [](CallerInfo& c) { c.baud_rate = 2400; }},
                     {"node line of another format is ignored", "telnet", {{13, "7"}}, nullptr},
                 });
    // clang-format on
}

// Stages the same bytes under different file names, so a change in node_number can only come from
// the number in the name.
TEST_F(DropClassic, DorinfoNamedAfterTheNode) {
    const std::string telnet = std::filesystem::path(fixture_path("dorinfo1_def/telnet/DORINFO1.DEF")).string();
    // The directory is emptied first, since a file left by the case before could be picked instead
    // of the ones listed.
    const auto stage_as = [&](std::initializer_list<const char*> names) {
        clear_dir();
        for (const char* n : names) std::filesystem::copy_file(telnet, dir.path / n);
    };
    // An initializer_list does not own its strings; the arrays behind these live as long as
    // `cases` does, so a row must not outlive it. In the third row DORINFO7.DEF is written first,
    // yet 4 is expected: the number decides, not the order of writing.
    const struct {
        const char* label;
        std::initializer_list<const char*> names;
        std::int16_t node;
    } cases[] = {
        {"DORINFO3.DEF alone", {"DORINFO3.DEF"}, 3},
        {"in lower case, node 12", {"dorinfo12.def"}, 12},
        {"the lowest node of several", {"DORINFO7.DEF", "DORINFO4.DEF"}, 4},
        {"DORINFO1.DEF first, the node left as it was", {"DORINFO5.DEF", "DORINFO1.DEF"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The last case expects the node to be left alone. Without a fresh record it would still
        // hold the 4 of the case before and not the default 1.
        caller_info = CallerInfo{};
        stage_as(c.names);
        EXPECT_EQ(run(read_dorinfo_def), "");
        // Apart from the node, the record has to equal the telnet one in full.
        CallerInfo want = dorinfo_expected("telnet");
        want.node_number = c.node;
        EXPECT_EQ(describe(caller_info), describe(want));
    }

    // Names that are none of these; without one the message names DORINFO1.DEF.
    stage_as({"DORINFO0.DEF", "DORINFO02.DEF", "DORINFOA.DEF", "DORINFO3.DEF.bak", "XDORINFO3.DEF"});
    // Each name breaks the pattern in one place: node zero, a leading zero, a letter for the
    // number, text after the extension, text before the prefix. If one of them were accepted, the
    // reader would return and run would give "".
    EXPECT_EQ(run(read_dorinfo_def), "\xFE ERROR: " + dir_shown() + "DORINFO1.DEF not found!");
    // A read error names the file that was read.
    clear_dir();
    // The contents are never read. The file only has to exist for the existence test, before the
    // hook below removes it.
    dir.write("DORINFO2.DEF", "1\r\n2\r\n");
    // The hook captures `this`; the fixture clears it in TearDown, so it cannot run after this
    // object is gone.
    drop_file_after_test = [this] { std::filesystem::remove(dir.path / "DORINFO2.DEF"); };
    // The opening fails here, and the message has to name the DORINFO2.DEF that was found, not the
    // DORINFO1.DEF used when there is none.
    EXPECT_EQ(run(read_dorinfo_def), "\xFE ERROR opening file:  " + dir_shown() + "DORINFO2.DEF!");
}

// One name fills both user_name and user_alias. The telnet fixture holds speed code 3, which
// stands for 9600.
CallerInfo callinfo_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = c.user_alias = "SYSOP";
        c.user_location = "LOCAL CONSOLE";
        c.ansi_enabled = false;  // MONO
        c.security_level = 255;
        c.minutes_allowed = 120;
        return c;  // speed code 5, and "LOCAL" on the port line: no port
    }
    c.user_name = c.user_alias = "ADA LOVELACE";
    c.user_location = "LONDON, UK";
    c.security_level = 110;
    c.baud_rate = 9600;
    c.minutes_allowed = 59;
    c.node_number = 4;
    c.com_port = 1;
    return c;
}

// FieldCase::adjust is a plain function pointer, so a row's lambda cannot capture a speed; each
// one passes its number to this helper instead.
void speed(CallerInfo& c, std::int32_t baud) { c.baud_rate = baud; }

// The codes do not rise with the speed: 0 is 2400, 1 is 300, 2 is 1200, 3 is 9600 and 4 is 19200.
// An empty or non-numeric code line counts like 0 and is no read error. Code 6 only sets the speed
// to 0: its row edits nothing else, so com_port is still expected to be 1.
TEST_F(DropClassic, CallinfoFields) {
    // clang-format off
    check_fields("callinfo_bbs", read_callinfo_bbs, callinfo_expected,
                 {
                     {"telnet caller, code 3", "telnet", {}, nullptr},
                     {"local session, code 5", "local", {}, nullptr},
                     {"LF line ends", "telnet", {}, nullptr, true},
                     {"code 0", "telnet", {{2, "0"}}, [](CallerInfo& c) { speed(c, 2400); }},
                     {"code 1", "telnet", {{2, "1"}}, [](CallerInfo& c) { speed(c, 300); }},
                     {"code 2", "telnet", {{2, "2"}}, [](CallerInfo& c) { speed(c, 1200); }},
                     {"code 4", "telnet", {{2, "4"}}, [](CallerInfo& c) { speed(c, 19200); }},
                     {"code 6 is unknown: local", "telnet", {{2, "6"}}, [](CallerInfo& c) { speed(c, 0); }},
                     {"empty code line means 2400", "telnet", {{2, ""}}, [](CallerInfo& c) { speed(c, 2400); }},
                     {"code that is no number means 2400", "telnet", {{2, "FAST"}}, [](CallerInfo& c) { speed(c, 2400); }},
                     {"COM2", "telnet", {{29, "COM2"}}, [](CallerInfo& c) { c.com_port = 2; }},
                     {"Color in mixed case", "telnet", {{6, "Color"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                 });
    // clang-format on
}

// As in CALLINFO.BBS, a single name fills both name fields. The local record sets neither speed
// nor port, so both must come out as 0.
CallerInfo sfdoors_expected(std::string_view variant) {
    CallerInfo c;
    if (variant == "local") {
        c.user_name = c.user_alias = "SYSOP";
        c.ansi_enabled = false;
        c.security_level = 255;
        c.minutes_allowed = 120;
        return c;
    }
    c.user_name = c.user_alias = "ADA LOVELACE";
    c.security_level = 110;
    c.baud_rate = 19200;
    c.minutes_allowed = 59;
    c.node_number = 3;
    c.com_port = 1;
    return c;  // user_location stays empty: the format has none
}

// The ANSI word is compared with its letter case: "True" leaves ANSI off, and is no read error
// either.
TEST_F(DropClassic, SfdoorsFields) {
    check_fields("sfdoors_dat", read_sfdoors_dat, sfdoors_expected,
                 {
                     {"telnet caller", "telnet", {}, nullptr},
                     {"local session", "local", {}, nullptr},
                     {"LF line ends", "telnet", {}, nullptr, true},
                     {"True in mixed case", "telnet", {{10, "True"}}, [](CallerInfo& c) { c.ansi_enabled = false; }},
                     {"port 2", "telnet", {{6, "2"}}, [](CallerInfo& c) { c.com_port = 2; }},
                 });
}

TEST_F(DropClassic, NamesAreFoundInEitherLetterCase) {
    // The fixtures hold DOOR.SYS for the telnet caller and door.sys for the
    // local one; a mixed-case name and a DOS-style directory work as well.
    stage("door_sys", "telnet");
    // "Door.Sys" equals neither the upper-case nor the lower-case spelling, so trying just those
    // two would miss it on a case-sensitive file system.
    std::filesystem::rename(dir.path / "DOOR.SYS", dir.path / "Door.Sys");
    // Works on a copy of the prefix, which already ends in a separator because file names are
    // appended to it directly. With backslashes it names no directory on a POSIX host until the
    // reader converts them.
    std::string dos_dir = dir.prefix();
    for (char& ch : dos_dir)
        if (ch == '/') ch = '\\';
    // Holds for this test only, as SetUp configures the directory afresh.
    door_config.drop_file_dir = dos_dir;
    EXPECT_EQ(run(read_door_sys), "");
    // Shows that the staged file itself was read, beyond the reader returning without a message.
    EXPECT_EQ(caller_info.user_name, "Ada Lovelace");
}
}  // namespace
