/*
 * Checks how a door session starts, cleans up after itself and ends, down to one complete run
 * driven by typed keys. The functions under test take most of their input from shared globals such
 * as door_config, caller_info, session_state and command_line, so each test sets those it depends
 * on before the call. An ending surfaces as a thrown Halted, whose code tells a reported, orderly
 * end (0) from a fatal I/O error (the errno). Tests about exit steps push them onto the exit chain
 * themselves, and the step pushed last runs first. Results are then read back from the node
 * directory, the screen rows and the system log.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../temp_dir.hpp"
#include "app/session.hpp"
#include "door_fixture.hpp"
#include "live_node.hpp"
#include "runtime/door.hpp"

using namespace app;

namespace {

// The walk stops at the 15th miss in total or at slot 999, and a hit does not set the count back.
// With 1 to 20 present, misses 21 to 35 end it at 35. With 1 and 17 present, slots 2 to 16 are
// already 15 misses, so 17 is never looked at and stays.
TEST(SweepWalk, MissCountIsNeverReset) {
    const struct {
        const char* name;
        std::set<int> present;
        int last_examined;
        std::set<int> left;
    } cases[] = {
        {"1 to 20 present",
         [] {
             std::set<int> s;
             for (int i = 1; i <= 20; ++i) s.insert(i);
             return s;
         }(),
         35,
         {}},
        {"1 and 17 present", {1, 17}, 16, {17}},
        {"none present", {}, 15, {}},
        {"all 999 present",
         [] {
             std::set<int> s;
             for (int i = 1; i <= 999; ++i) s.insert(i);
             return s;
         }(),
         999,
         {}},
    };
    for (const auto& c : cases) {
        std::set<int> files = c.present;
        std::set<int> tested;
        // The first callback only probes a slot and the second deletes it; the result is the last
        // slot examined.
        const int last = sweep_message_slots(
            [&](int s) {
                tested.insert(s);
                return files.count(s) > 0;
            },
            [&](int s) { files.erase(s); });
        EXPECT_EQ(last, c.last_examined) << c.name;
        EXPECT_EQ(files, c.left) << c.name;
        // The highest slot probed must equal the reported one, which shows that the walk did not
        // look past its end.
        EXPECT_EQ(*tested.rbegin(), c.last_examined) << c.name;
    }
}

class Session : public DoorFixture {
protected:
    TempDir dir;
    void SetUp() override {
        DoorFixture::SetUp();
        // File names are glued straight onto this text, so it has to be the form of the path that
        // ends in a separator.
        door_config.node_dir = dir.prefix();
    }
};

// One listing shows every slot, so a message behind a gap of 15 goes too,
// and so do the hidden files that a killed door of this node left.
TEST_F(Session, SweepDeletesOwnFilesOnlyAndMatchesAnyCase) {
    caller_info.node_number = 3;
    dir.write("Whoson.3", "x\r\n\r\n0\r\n");
    dir.write("WHOSON.2", "other node\r\n");
    dir.write("msg3.1", "a");
    dir.write("Msg3.17", "a");
    dir.write("Msg3.999", "a");
    dir.write("Msg2.1", "for node 2");
    // Node 33 shares its first digit with node 3, so the match has to include the dot after the
    // number, and the dash in the hidden names below. A bare prefix test would delete another
    // node's files.
    dir.write("Msg33.1", "for node 33");
    dir.write(".gabblery-3-4242-7.tmp", "a killed post");
    dir.write(".gabblery-3-4242-8.taken", "a killed take");
    dir.write(".gabblery-3-bell", "");
    dir.write(".gabblery-33-4242-1.tmp", "node 33's");
    dir.write(".gabblery-2-99-1.taken", "node 2's");
    node_files_sweep();
    for (const char* gone : {"Whoson.3", "msg3.1", "Msg3.17", "Msg3.999", ".gabblery-3-4242-7.tmp",
                             ".gabblery-3-4242-8.taken", ".gabblery-3-bell"})
        EXPECT_FALSE(dir.has(gone)) << gone;
    for (const char* kept : {"WHOSON.2", "Msg2.1", "Msg33.1", ".gabblery-33-4242-1.tmp", ".gabblery-2-99-1.taken"})
        EXPECT_TRUE(dir.has(kept)) << kept;
}

TEST_F(Session, FileThatCannotBeDeletedIsFatalWithItsErrno) {
    if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only directory";
    caller_info.node_number = 1;
    dir.write("Whoson.1", "x\r\n\r\n0\r\n");  // opens, but the directory refuses the unlink
    // Read and execute still let the sweep list the directory and open the file; deleting needs
    // write permission on the directory, so only the unlink fails, with EACCES.
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        node_files_sweep();
        FAIL() << "the sweep went on";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, EACCES);
    }
    // Write permission has to come back, or the temporary directory could not be emptied
    // afterwards.
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
    EXPECT_NE(row_text(2).find("I/O error 13"), std::string::npos) << row_text(2);
}

TEST_F(Session, UnreadableNodeDirectoryIsFatal) {
    door_config.node_dir = dir.prefix() + "missing/";
    try {
        node_files_sweep();
        FAIL() << "the sweep went on";
    } catch (const Halted& h) {
        // Here the sweep itself meets the missing directory and halts with the errno, whereas
        // check_node_directory reports the same condition as a start-up failure and halts with 0.
        EXPECT_EQ(h.code, ENOENT);
    }
}

TEST_F(Session, FileExistsNeverFails) {
    EXPECT_FALSE(file_exists(""));
    EXPECT_FALSE(file_exists(dir.file("absent")));
    EXPECT_FALSE(file_exists("/nonexistent/dir/x"));
    dir.write("Present", "");
    // The file was written as "Present", so this also shows that the lookup ignores letter case.
    EXPECT_TRUE(file_exists(dir.file("present")));
}

TEST_F(Session, NodeFileNamesGlueOntoTheDirectoryAsWritten) {
    // Backslashes are kept and no separator is added, so an empty directory gives a bare file
    // name.
    door_config.node_dir = "C:\\CHAT\\";
    EXPECT_EQ(presence_file_name(3), "C:\\CHAT\\Whoson.3");
    EXPECT_EQ(message_file_name(12, 999), "C:\\CHAT\\Msg12.999");
    door_config.node_dir = "";
    EXPECT_EQ(presence_file_name(7), "Whoson.7");
}

// The level is signed and the kick level unsigned, both 16 bits wide. Compared as unsigned, level
// -1 would become 65535 and pass against 0; compared as signed, a kick level of 65535 would become
// -1 and level 32767 would pass. Both must be refused, while an equal level is enough.
TEST_F(Session, CallerMayKickWidensBothSides) {
    const struct {
        std::int16_t level;
        std::uint16_t kick;
        bool may;
    } cases[] = {{-1, 0, false}, {100, 100, true}, {99, 100, false}, {32767, 65535, false}, {0, 0, true}};
    for (const auto& c : cases) {
        caller_info.security_level = c.level;
        door_config.kick_level = c.kick;
        EXPECT_EQ(caller_may_kick(), c.may) << c.level << " vs " << c.kick;
    }
}

TEST_F(Session, ReadDoorSettingsConvertsByValue) {
    dir.write("door.cfg", "GAP\r\nC:\\BBS\r\n\r\n\r\n0\r\n 5\r\n/nonexistent/nodes\r\n-1\r\n0\r\n");
    const std::string cfg = dir.file("door.cfg");
    char* argv[] = {const_cast<char*>("gabblery"), const_cast<char*>(cfg.c_str()), nullptr};
    command_line = CommandLine{2, argv};
    read_door_settings();
    EXPECT_EQ(door_config.highest_node, 5);
    EXPECT_EQ(door_config.node_dir, "/nonexistent/nodes");
    EXPECT_EQ(door_config.kick_level, 65535);

    // A file that ends early is no longer read as zeros and the current
    // directory: the door does not start.
    dir.write("short.cfg", "GAP\r\nx\r\n\r\n\r\n0\r\n");
    const std::string short_cfg = dir.file("short.cfg");
    // command_line still points at this array, so changing the entry is enough for the next read
    // to find the short file.
    argv[1] = const_cast<char*>(short_cfg.c_str());
    try {
        read_door_settings();
        FAIL() << "the door went on";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    ASSERT_EQ(syslog_lines().size(), 1u);
    EXPECT_NE(syslog_lines()[0].find("Error in configuration file '" + short_cfg +
                                     "'! Line 6 is missing: the file has 5 lines, and 9 are needed."),
              std::string::npos)
        << syslog_lines()[0];
}

TEST_F(Session, WelcomeIgnoresOtherKeysAndAcceptsLowerCase) {
    // x, 1 and Enter are swallowed without an answer, and only the y ends the prompt. The empty
    // key queue checked below shows that nothing was left over for the next screen.
    type_keys("x1\ry");
    welcome_screen();
    EXPECT_EQ(row_text(15), " Do you wish to continue ? Yes");
    EXPECT_TRUE(platform::console().keys.empty());
}

// Every ending: the chat door's exit steps, then the kit's shutdown, even
// when the first fails.
TEST_F(Session, ExitChainRunsShutdownAfterAFailingExitStep) {
    caller_info.node_number = 1;
    // Makes the exit steps sweep the node directory; with the flag unset they skip the sweep and
    // could not fail here.
    session_state.node_dir_found = true;
    door_config.node_dir = dir.prefix() + "missing/";  // the exit steps' sweep fails
    // Pushed first so that it runs last, after the exit steps have failed.
    platform::exit_chain_push(door_shutdown);
    platform::exit_chain_push(door_exit_steps);
    screen().attr = 0x70;
    platform::screen_set_window(screen(), 1, 24, 80, 25);
    platform::console_write("status text");
    platform::screen_set_window(screen(), 1, 1, 80, 23);
    try {
        platform::halt(0);
    } catch (const Halted& h) {
        // The code of the failing step replaces the 0 that was passed to halt.
        EXPECT_EQ(h.code, ENOENT);
    }
    EXPECT_EQ(row_text(24), "");  // door_shutdown cleared the status rows
    // The status text was written with attribute 0x70, so 0x07 shows that the row was really
    // cleared and not just blank to begin with.
    EXPECT_EQ(screen().at(1, 24).attr, 0x07);
    EXPECT_EQ(platform::exit_chain_top(), nullptr);
}

// "nodes" naming a directory is that directory; any other text stays a
// prefix that names are glued onto.
TEST_F(Session, NodeDirectoryWithoutFinalSeparator) {
    std::filesystem::create_directory(dir.path / "Nodes");
    // A directory gets exactly one final separator, whether or not the line had one. The last two
    // lines name no existing directory and are kept as written.
    const struct {
        std::string line7;
        std::string node_dir;
    } cases[] = {{dir.file("Nodes"), dir.file("Nodes") + "/"},
                 {dir.file("Nodes") + "/", dir.file("Nodes") + "/"},
                 {dir.file("nodes"), dir.file("nodes")},  // no such directory: letter case counts
                 {dir.file("Nodes") + "/chat", dir.file("Nodes") + "/chat"}};
    for (const auto& c : cases) {
        dir.write("door.cfg", "GAP\r\n\r\n\r\n\r\n0\r\n3\r\n" + c.line7 + "\r\n0\r\n0\r\n");
        const std::string cfg = dir.file("door.cfg");
        char* argv[] = {const_cast<char*>("gabblery"), const_cast<char*>(cfg.c_str()), nullptr};
        command_line = CommandLine{2, argv};
        read_door_settings();
        EXPECT_EQ(door_config.node_dir, c.node_dir) << c.line7;
    }
    // Relies on the last case having left its prefix in door_config: "chat" and the file name run
    // together with nothing between them.
    EXPECT_EQ(presence_file_name(2), dir.file("Nodes") + "/chatWhoson.2");
}

// A missing node directory is a start-up failure naming it, reported once:
// the exit steps have nothing to sweep and say good-bye.
TEST_F(Session, MissingNodeDirectoryIsAStartupFailure) {
    // A fresh state says that no node directory has been found, which is what keeps the exit steps
    // from sweeping and reporting the error a second time.
    session_state = SessionState{};
    door_config.node_dir = dir.prefix() + "missing/";
    platform::exit_chain_push(door_exit_steps);
    try {
        check_node_directory();
        FAIL() << "the door went on";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    // Where the line breaks depends on the length of the temporary path.
    const std::string message = "\xFE ERROR: Unable to read node directory '" + dir.prefix() +
                                "missing/' (No such file or directory)!";
    std::string shown = row_text(1);
    // Rebuilds the message from the wrapped rows. A break at a space loses that space, so it is
    // put back when the message has one at this position; a break inside a long path adds nothing.
    for (int r = 2; shown.size() < message.size() && r <= 23; ++r)
        shown += (message[shown.size()] == ' ' ? " " : "") + row_text(r);
    EXPECT_EQ(shown, message);
    std::string all;
    for (int r = 1; r <= 23; ++r) all += row_text(r) + "\n";
    EXPECT_EQ(all.find("I/O error"), std::string::npos) << all;
    EXPECT_NE(all.find("Returning you to the BBS"), std::string::npos) << all;
    EXPECT_EQ(syslog_lines().size(), 1u);
}

TEST_F(Session, ExitStepsWriteTheGoodByeLines) {
    platform::exit_chain_push(door_exit_steps);
    try {
        platform::halt(0);
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    EXPECT_EQ(row_text(2), "Thank you for using Gabblery v0.01 ...");
    EXPECT_EQ(screen().at(1, 2).attr, 0x0E);
    EXPECT_EQ(row_text(5), "Returning you to the BBS ...");
    EXPECT_EQ(screen().attr, 0x0F);
}
}  // namespace

namespace {
// The whole session: welcome, alias, chat mode with one line, the main
// menu's quit; the node's own files are gone afterwards, the others' stay.
TEST_F(Session, FullSessionLeavesNoOwnFilesBehind) {
    dir.write("door.cfg", "GAP\r\nC:\\BBS\r\n\r\n\r\n0\r\n3\r\n" + dir.prefix() + "\r\n100\r\n0\r\n");
    dir.write("Whoson.2", "Bob\r\nOslo\r\n2400\r\n");
    const LiveNode bob(dir.file("Whoson.2"));
    // A message left for this node by an earlier session; it must be gone at the end.
    dir.write("Msg1.1", "stale\r\nfrom an earlier session\r\n\r\n");
    const std::string cfg = dir.file("door.cfg");
    char* argv[] = {const_cast<char*>("gabblery"), const_cast<char*>(cfg.c_str()), nullptr};
    command_line = CommandLine{2, argv};
    // Clears whatever alias and flags an earlier test left, so the alias checked at the end comes
    // from this session.
    session_state = SessionState{};
    caller_info.user_name = "Ann Smith";
    caller_info.node_number = 1;
    // y passes the welcome question, 1 settles the alias, 3 enters chat mode, the text up to Enter
    // is sent, /q leaves chat and the last q quits the main menu. A screen that took one key more
    // or fewer would shift all that follow.
    type_keys("y1"
              "3hello\r/q"
              "q");
    try {
        session_run();
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, 0);
    }
    std::ifstream in(dir.path / "Msg2.1", std::ios::binary);
    // Node 2 is the only other node present, so the line lands in its first message slot: the
    // sender's alias, then "Local Logon", then the text, each ended by CR LF.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Ann Smith\r\nLocal Logon\r\nhello\r\n");
    EXPECT_FALSE(dir.has("Whoson.1"));
    EXPECT_FALSE(dir.has("Msg1.1"));
    EXPECT_TRUE(dir.has("Whoson.2"));
    EXPECT_EQ(session_state.alias, "Ann Smith");
    EXPECT_TRUE(platform::console().keys.empty());
}
}  // namespace
