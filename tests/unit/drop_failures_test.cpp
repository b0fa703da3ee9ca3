// The three failure messages of every text drop file, byte for byte: the
// file missing, the file vanishing between the existence test and the
// opening, and a numeric line that holds letters.
#include <gtest/gtest.h>

#include <unistd.h>

#include "drop_fixture.hpp"

namespace {
using DropFailures = DropFixture;

struct Pieces {
    const char* before;
    const char* after;  // around DIR, the drop-file directory as configured
};

struct FormatCase {
    const char* format;
    void (*reader)();
    int numeric_line;  // patched with letters for the read error
    Pieces not_found, cannot_open, read_error;
};

// clang-format off
const FormatCase formats[] = {
    {"door_sys", read_door_sys, 4, {"\xFE ERROR: ", "DOOR.SYS not found!"}, {"\xFE ERROR opening file:  ", "DOOR.SYS!"},
     {"\xFE ERROR: Could not read from file: ", "DOOR.SYS"}},
    {"dorinfo1_def", read_dorinfo_def, 11, {"\xFE ERROR: ", "DORINFO1.DEF not found!"},
     {"\xFE ERROR opening file:  ", "DORINFO1.DEF!"}, {"\xFE ERROR reading from file: ", "DORINFO1.DEF"}},
    {"callinfo_bbs", read_callinfo_bbs, 4, {"\xFE ERROR: ", "CALLINFO.BBS not found!"},
     {"\xFE ERROR opening file:  ", "CALLINFO.BBS!"}, {"\xFE ERROR reading from file: ", "CALLINFO.BBS!"}},
    {"sfdoors_dat", read_sfdoors_dat, 5, {"\xFE ERROR: ", "SFDOORS.DAT not found!"},
     {"\xFE ERROR opening file:  ", "SFDOORS.DAT!"}, {"\xFE ERROR reading from file: ", "SFDOORS.DAT!"}},
    {"chain_txt", read_chain_txt, 16, {"\xFE ERROR: ", "CHAIN.TXT not found!"}, {"\xFE ERROR opening file:  ", "CHAIN.TXT!"},
     {"\xFE ERROR reading from file: ", "CHAIN.TXT!"}},
    {"tribbs_sys", read_tribbs_sys, 13, {"\xFE ERROR: ", "TRIBBS.SYS not found!"},
     {"\xFE ERROR opening file:  ", "TRIBBS.SYS!"}, {"\xFE ERROR reading from file: ", "TRIBBS.SYS!"}},
    {"door32_sys", read_door32_sys, 8, {"\xFE ERROR: ", "DOOR32.SYS not found!"},
     {"\xFE ERROR opening file:  ", "DOOR32.SYS!"}, {"\xFE ERROR reading from file: ", "DOOR32.SYS!"}},
};
// clang-format on

TEST_F(DropFailures, EveryTextFormatsThreeMessages) {
    for (const FormatCase& f : formats) {
        SCOPED_TRACE(f.format);
        const auto message = [&](const Pieces& p) { return p.before + dir_shown() + p.after; };
        // The serial DOOR32.SYS fixture has CR LF line ends, like the others.
        const char* variant = std::string_view(f.format) == "door32_sys" ? "serial" : "telnet";

        clear_dir();
        EXPECT_EQ(run(f.reader), message(f.not_found));

        const std::string name = stage(f.format, variant);
        drop_file_after_test = [&] { std::filesystem::remove(dir.path / name); };
        EXPECT_EQ(run(f.reader), message(f.cannot_open));
        drop_file_after_test = nullptr;

        stage(f.format, variant);
        patch_line(name, f.numeric_line, "lots");
        EXPECT_EQ(run(f.reader), message(f.read_error));
    }
}

TEST_F(DropFailures, ReadErrorLeavesTheLaterLinesUnread) {
    // Letters on DOOR.SYS line 4: the node read fails, later reads take
    // nothing, and the message names the file once the file is closed.
    stage("door_sys", "letters_on_node_line");
    EXPECT_EQ(run(read_door_sys), "\xFE ERROR: Could not read from file: " + dir_shown() + "DOOR.SYS");
    EXPECT_EQ(caller_info.com_port, 1);  // read before the failure: not restored
    EXPECT_EQ(caller_info.user_name, "");
}

TEST_F(DropFailures, NotFoundCoversAFileThatCannotBeOpenedForWriting) {
    // A directory under the file's name opens for reading only.
    std::filesystem::create_directory(dir.path / "DOOR.SYS");
    EXPECT_EQ(run(read_door_sys), "\xFE ERROR: " + dir_shown() + "DOOR.SYS not found!");
    if (::geteuid() != 0) {  // root opens read-only files for writing too
        stage("door_sys", "telnet");
        std::filesystem::permissions(dir.path / "DOOR.SYS", std::filesystem::perms::owner_read);
        EXPECT_EQ(run(read_door_sys), "\xFE ERROR: " + dir_shown() + "DOOR.SYS not found!");
    }
}

// Host paths are case-sensitive: an upper-cased path names a file that does
// not exist. The directory is shown as configured, a file as it is on disk.
TEST_F(DropFailures, PathsAreShownAsWritten) {
    door_config.drop_file_dir = "c:\\bbs\\";
    EXPECT_EQ(run(read_door_sys), "\xFE ERROR: c:\\bbs\\DOOR.SYS not found!");
    EXPECT_EQ(run(read_chain_txt), "\xFE ERROR: c:\\bbs\\CHAIN.TXT not found!");
    door_config.drop_file_dir = dir.prefix();
    stage("door_sys", "telnet");
    std::filesystem::rename(dir.path / "DOOR.SYS", dir.path / "door.sys");
    patch_line("door.sys", 4, "lots");
    EXPECT_EQ(run(read_door_sys), "\xFE ERROR: Could not read from file: " + dir.prefix() + "door.sys");
}

TEST_F(DropFailures, TribbsOpensTheOtherSpelling) {
    // The existence test finds tribbs.sys; the opening asks for TRIBBS.SYS,
    // which here is a link to nothing.
    stage("tribbs_sys", "local");
    std::filesystem::create_symlink(dir.path / "gone", dir.path / "TRIBBS.SYS");
    EXPECT_EQ(run(read_tribbs_sys), "\xFE ERROR opening file:  " + dir_shown() + "TRIBBS.SYS!");
}
}  // namespace
