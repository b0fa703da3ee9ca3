// PCBOARD.SYS with the USERS file: the bytes of both records, the record
// walk, and the messages of both files.
#include <gtest/gtest.h>

#include "drop_fixture.hpp"

namespace {
using DropPcboard = DropFixture;

// The low byte comes first, so 1 gives 01 00, and -5, which is 0xFFFB as unsigned, gives FB FF.
// The braces make a string of exactly two characters, so a zero byte is kept.
std::string int16_bytes(std::int16_t n) {
    const auto u = static_cast<std::uint16_t>(n);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// What the unpatched telnet files must yield; the cases change just the fields that differ. Fields
// not set here, ansi_enabled among them, keep CallerInfo's defaults.
CallerInfo telnet_caller() {
    CallerInfo c;
    c.user_name = c.user_alias = "ADA LOVELACE";
    c.user_location = "LONDON, UK";
    c.security_level = 110;
    c.baud_rate = 38400;
    c.minutes_allowed = 59;
    c.node_number = 3;
    c.com_port = 1;
    return c;
}

// A case patches at most one spot and edits the expected caller to match. Odd bytes are not
// rejected: the port is the byte less '0', so 'X' gives 88 - 48 = 40, and a speed that is no
// number reads as 0.
TEST_F(DropPcboard, Fields) {
    const struct {
        const char* label;
        const char* variant;
        std::size_t offset;  // patched in PCBOARD.SYS when `bytes` is not empty
        // A std::string, since binary values may hold zero bytes that would end a C string early.
        std::string bytes;
        void (*adjust)(CallerInfo&);
    } cases[] = {
        {"telnet caller", "telnet", 0, "", nullptr},
        {"local session: Local, port digit 0, record 1", "local", 0, "",
         [](CallerInfo& c) {
             c.user_name = c.user_alias = "CHARLES BABBAGE";
             c.user_location = "GABBLE HALL";
             c.ansi_enabled = false;
             c.security_level = 255;
             c.baud_rate = 0;
             c.minutes_allowed = 120;
             c.node_number = 1;
             c.com_port = 0;
         }},
        {"speed right-aligned behind blanks", "telnet", 18, " 9600", [](CallerInfo& c) { c.baud_rate = 9600; }},
        {"speed that is no number", "telnet", 18, "FAST ", [](CallerInfo& c) { c.baud_rate = 0; }},
        {"port digit 2", "telnet", 125, "2", [](CallerInfo& c) { c.com_port = 2; }},
        {"port byte that is no digit", "telnet", 125, "X", [](CallerInfo& c) { c.com_port = 'X' - '0'; }},
        {"node is a binary byte", "telnet", 111, "\xC8", [](CallerInfo& c) { c.node_number = 200; }},
        {"graphics flag N", "telnet", 11, "N", [](CallerInfo& c) { c.ansi_enabled = false; }},
        {"negative minutes", "telnet", 109, int16_bytes(-5), [](CallerInfo& c) { c.minutes_allowed = -5; }},
        {"name padded with NULs keeps them", "telnet", 84, std::string("  ADA") + std::string(20, '\0'),
         [](CallerInfo& c) { c.user_name = c.user_alias = "ADA" + std::string(20, '\0'); }},
        {"USERS record 1", "telnet", 23, int16_bytes(1),
         [](CallerInfo& c) {
             // These two fields change with the record number because they come from USERS; the
             // name, minutes and speed still come from PCBOARD.SYS.
             c.user_location = "GABBLE HALL";
             c.security_level = 255;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this reset, a field the reader did not set could pass with the previous case's
        // value.
        caller_info = CallerInfo{};
        stage("pcboard_sys", c.variant);
        if (!c.bytes.empty()) patch_bytes("PCBOARD.SYS", c.offset, c.bytes);
        CallerInfo want = telnet_caller();
        if (c.adjust) c.adjust(want);
        EXPECT_EQ(run(read_pcboard_sys), "");
        EXPECT_EQ(describe(caller_info), describe(want));
    }
}

TEST_F(DropPcboard, FailureMessages) {
    const std::string d = dir_shown();
    const std::string pcb_read = "\xFE ERROR reading from file: " + d + "PCBOARD.SYS!";
    const std::string users_read = "\xFE ERROR reading from file: " + d + "USERS!";
    const struct {
        const char* label;
        const char* variant;      // nullptr: an empty directory
        std::int16_t record = 2;  // the USERS record PCBOARD.SYS names
        // This file is there when the reader looks for it and gone when it opens it, hence the
        // "opening" message rather than "not found".
        const char* vanishes = nullptr;
        std::string message;
    } cases[] = {
        {"nothing there", nullptr, 2, nullptr, "\xFE ERROR: " + d + "PCBOARD.SYS not found!"},
        {"USERS missing", "users_missing", 2, nullptr, "\xFE ERROR: " + d + "USERS not found!"},
        {"PCBOARD.SYS vanishes", "telnet", 2, "PCBOARD.SYS", "\xFE ERROR opening file:  " + d + "PCBOARD.SYS!"},
        {"USERS vanishes", "telnet", 2, "USERS", "\xFE ERROR opening file:  " + d + "USERS!"},
        {"PCBOARD.SYS of 100 bytes", "truncated", 2, nullptr, pcb_read},
        {"record 0", "telnet", 0, nullptr, users_read},
        {"record -1", "telnet", -1, nullptr, users_read},
        {"record beyond the end", "telnet", 3, nullptr, users_read},
        {"record 32767", "telnet", 32767, nullptr, users_read},
        {"last record cut short", "users_cut_short", 2, nullptr, users_read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        caller_info = CallerInfo{};
        if (c.variant) {
            stage("pcboard_sys", c.variant);
            // The record number sits at offset 23, low byte first; variants other than telnet keep
            // the one they were staged with.
            if (std::string_view(c.variant) == "telnet") patch_bytes("PCBOARD.SYS", 23, int16_bytes(c.record));
        } else {
            clear_dir();
        }
        if (c.vanishes) drop_file_after_test = [&] { std::filesystem::remove(dir.path / c.vanishes); };
        EXPECT_EQ(run(read_pcboard_sys), c.message);
        // The hook refers to this test's locals and would delete a file in the next case too, so
        // it must not outlive this one.
        drop_file_after_test = nullptr;
        // Both records are read before any field is set.
        EXPECT_EQ(describe(caller_info), describe(CallerInfo{}));
    }
}

// The space character alone counts as a blank: tabs and NULs stay and shield the spaces inside
// them. The explicit lengths keep the NULs in the strings; " \0 " loses both spaces and leaves a
// single NUL.
TEST(TrimBlanks, OnlyBlanksAtEitherEnd) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  ADA LOVELACE   ", "ADA LOVELACE"},
        {"Local", "Local"},
        {"     ", ""},
        {"", ""},
        {std::string("\0 A \0", 5), std::string("\0 A \0", 5)},
        {std::string(" \0 ", 3), std::string("\0", 1)},
        {"\tA\t", "\tA\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_blanks(c.in), c.out) << '"' << c.in << '"';
}
}  // namespace
