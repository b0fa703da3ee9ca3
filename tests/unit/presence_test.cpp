/*
 * Checks how a node announces itself in its presence file and how such a file is read back. The
 * writing tests set the caller's details, run presence_write() on a temporary node directory, and
 * compare the file's bytes, the directory's names or the progress screen; the last test goes the
 * other way and reads files written by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/presence.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

class Presence : public ChatFixture {};

// An empty alias or location still takes up its line, so the speed is the third line in every
// case.
TEST_F(Presence, FileHoldsExactlyThreeLines) {
    const struct {
        const char* name;
        int node;
        std::string alias, location;
        std::int32_t speed;
        std::string file, bytes;
    } cases[] = {
        {"remote caller", 7, "Zed", "Cape Town", 14400, "Whoson.7", "Zed\r\nCape Town\r\n14400\r\n"},
        {"local logon", 12, "Bo", "", 0, "Whoson.12", "Bo\r\n\r\n0\r\n"},
        {"empty alias", 3, "", "Oslo", 2400, "Whoson.3", "\r\nOslo\r\n2400\r\n"},
    };
    for (const auto& c : cases) {
        become(c.node, c.alias, c.location);
        caller_info.baud_rate = c.speed;
        presence_write();
        EXPECT_EQ(read(c.file), c.bytes) << c.name;
        std::filesystem::remove(dir.path / c.file);
        EXPECT_TRUE(names().empty()) << c.name << ": something besides the presence file";
    }
}

TEST_F(Presence, ProgressScreen) {
    become(7, "Zed", "Cape Town");
    presence_write();
    EXPECT_EQ(row_text(1), std::string(70, '\xC4'));
    EXPECT_EQ(runs(2), "{0F} Username : {07}Zed{08} ......{0F} Node #{07}7");
    EXPECT_EQ(runs(3), "{0F}" + std::string(70, '\xC4'));
    EXPECT_EQ(runs(5), "{0F} Adding name to list of users on-line {07}........");
    // The text before the dots is 38 characters long and eight dots follow, so the cursor waits in
    // column 47.
    EXPECT_EQ(screen().cursor_x, 47);
    EXPECT_EQ(screen().cursor_y, 5);
}

TEST_F(Presence, RewriteReplacesTheFileInWhateverCaseItHas) {
    dir.write("WHOSON.1", "Old\r\n\r\n0\r\n");
    presence_write();
    session_state.alias = "New";
    presence_write();
    EXPECT_EQ(names(), std::set<std::string>{"WHOSON.1"});
    EXPECT_EQ(read("WHOSON.1"), "New\r\nCape Town\r\n0\r\n");
}

TEST_F(Presence, EmptyNodeDirectoryMeansTheCurrentDirectory) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    door_config.node_dir = "";
    presence_write();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(read("Whoson.1"), "Ann\r\nCape Town\r\n0\r\n");
}

TEST_F(Presence, FailureIsFatalAndLeavesTheDotsSoFar) {
    // The missing subdirectory makes the write fail with ENOENT, which becomes the door's exit
    // code; three of the eight dots are out by then.
    door_config.node_dir = dir.prefix() + "missing/";
    try {
        presence_write();
        FAIL() << "no ending";
    } catch (const Halted& h) {
        EXPECT_EQ(h.code, ENOENT);
    }
    EXPECT_EQ(row_text(5), " Adding name to list of users on-line ...");
}

TEST_F(Presence, ReadingGivesEmptyLinesForMissingOnesAndNothingForNoFile) {
    // A file that stops after the alias still yields a record, so empty fields and a missing file
    // are different results.
    dir.write("Whoson.2", "Bob\r\n");
    const auto r = presence_read(presence_file_name(2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->alias, "Bob");
    EXPECT_EQ(r->location, "");
    EXPECT_EQ(r->speed, "");
    EXPECT_FALSE(presence_read(presence_file_name(3)));
    dir.write("whoson.4", "Dee\r\nRome\r\n9600\r\n");
    EXPECT_EQ(presence_read(presence_file_name(4))->location, "Rome");
}

}  // namespace
