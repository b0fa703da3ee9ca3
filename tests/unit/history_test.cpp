// The chat's earlier lines as files in the node directory: what a post
// keeps, the bound on how many stay, and planted files read as hostile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/conferences.hpp"
#include "app/history.hpp"
#include "app/message_files.hpp"
#include "app/presence.hpp"
#include "chat_fixture.hpp"

namespace {

class History : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        start_session_at_noon();
        door_config.options.history_lines = 5;
    }
    std::vector<std::string> history_files() const {
        std::vector<std::string> out;
        for (const std::string& n : names())
            if (n.starts_with(".gabblery-history-")) out.push_back(n);
        return out;
    }
    static std::vector<std::string> texts(const std::vector<HistoryLine>& lines) {
        std::vector<std::string> out;
        for (const HistoryLine& l : lines) out.push_back(l.text.str());
        return out;
    }
    // A line as another node's door would have kept it at `stamp`.
    void planted(long long stamp, int node, const std::string& bytes) {
        dir.write(history_file_name(stamp, node), bytes);
    }
};

// Public lines are kept, whole, whoever is on-line; the option off keeps
// nothing, and a private message never passes through the history.
TEST_F(History, APublicLineIsKeptWholeWithItsTimeSenderAndOrigin) {
    online(2, "Bob");
    post_to_all_nodes("hello there");
    const std::vector<std::string> files = history_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with("-1")) << files[0];
    EXPECT_EQ(read(files[0]), "12:00\r\nAnn\r\nCape Town\r\nhello there\r\n");

    door_config.options.history_lines = 0;
    post_to_all_nodes("not kept");
    deliver_message("2", "Ann", "Cape Town", "a private line");
    EXPECT_EQ(history_files().size(), 1u);
}

// Lines posted at once by one node in the same microsecond, or by several
// nodes, each keep a file; past the bound the oldest go.
TEST_F(History, TheNewestHundredStayAndNoLineOverwritesAnother) {
    for (int i = 0; i < 103; ++i)
        planted(1'000'000 + i, 2 + i % 2, "00:00\r\nBob\r\nOslo\r\nold " + std::to_string(i) + "\r\n");
    post_to_all_nodes("newest");
    std::vector<std::string> files = history_files();
    ASSERT_EQ(files.size(), 100u);
    EXPECT_EQ(texts(history_newest(2)), (std::vector<std::string>{"old 102", "newest"}));
    EXPECT_EQ(texts(history_newest(1000)).front(), "old 4");
    for (int i = 0; i < 20; ++i) post_to_all_nodes("burst " + std::to_string(i));
    const std::vector<HistoryLine> last = history_newest(20);
    ASSERT_EQ(last.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(last[static_cast<std::size_t>(i)].text.str(), "burst " + std::to_string(i));
}

// What another door (or anyone with rights on the directory) left under a
// history name is read as the door writes it, or not at all.
TEST_F(History, PlantedFilesAreReadAsHostile) {
    const std::string outside = dir.file("outside");
    dir.write("outside", "00:00\r\nEve\r\nHere\r\nthrough a link\r\n");
    std::filesystem::create_symlink(outside, dir.path / history_file_name(10, 2));
    std::filesystem::create_directory(dir.path / history_file_name(11, 2));
    ::mkfifo((dir.path / history_file_name(12, 2)).c_str(), 0600);
    planted(
        13, 2,
        "99:99\r\n" + std::string(40, 'S') + "\r\n" + std::string(300, 'O') + "\r\n" + std::string(300, 't') + "\r\n");
    planted(14, 2, "12:34\r\nBob\x1b[2J\r\nOslo\r\nbell\a here\r\n");
    planted(15, 2, "12:00\r\nBob\r\nOslo\r\n" + std::string(200'000, 'x'));
    dir.write(".gabblery-history-17-2", "00:00\r\nBob\r\nOslo\r\ntoo short a stamp\r\n");
    dir.write(".gabblery-history-0000000000000018-2.tmp", "00:00\r\nBob\r\nOslo\r\na draft\r\n");

    const std::vector<HistoryLine> lines = history_newest(10);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].posted.str(), "");  // no time of day
    EXPECT_EQ(lines[0].sender.str(), std::string(25, 'S'));
    EXPECT_EQ(lines[0].origin.str(), std::string(255, 'O'));
    EXPECT_EQ(lines[0].text.str(), std::string(255, 't'));
    EXPECT_EQ(lines[1].posted.str(), "12:34");
    EXPECT_EQ(lines[2].text.str().size(), 255u);  // the endless line cut

    show_message({"x", "y", "z"});  // the chat's screen begun
    history_show();
    const std::string shown = screen_text();
    EXPECT_EQ(shown.find("through a link"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\a'), std::string::npos) << shown;
    EXPECT_NE(shown.find("--:-- SSSS"), std::string::npos) << shown;
    EXPECT_NE(shown.find("12:34 Bob"), std::string::npos) << shown;
}

// The names are nothing a node's own sweep or a lookup of node files takes.
TEST_F(History, NamesAreNoNodesFiles) {
    post_to_all_nodes("kept");
    online(1, "Ann");
    node_files_sweep();
    EXPECT_EQ(history_files().size(), 1u);
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".gabblery-history-0000000000000001-1", true},
        {".gabblery-history-1767225600000000-255", true},
        {".gabblery-history-000000000000001-1", false},
        {".gabblery-history-0000000000000001-", false},
        {".gabblery-history-0000000000000001-1.tmp", false},
        {".gabblery-history-000000000000000a-1", false},
        {".gabblery-1-history", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_history_file_name(c.name), c.ours) << c.name;
}

}  // namespace

namespace {
class ChatNotices : public ChatFixture {
protected:
    // Node 1 (this door, holding its lock), Bob on node 2 and Cy on node 3
    // in chat mode by their marks, Dan on node 4 (a copy without the
    // option: no mark); Cy's door died without its exit steps.
    std::unique_ptr<LiveNode> bob, cy, dan;
    void SetUp() override {
        ChatFixture::SetUp();
        platform::life_lock_release_all();
        presence_write();
        for (const auto& [n, alias] : {std::pair{2, "Bob"}, {3, "Cy"}, {4, "Dan"}})
            dir.write("Whoson." + std::to_string(n), std::string(alias) + "\r\nOslo\r\n0\r\n");
        bob = std::make_unique<LiveNode>(dir.file("Whoson.2"));
        cy = std::make_unique<LiveNode>(dir.file("Whoson.3"));
        dan = std::make_unique<LiveNode>(dir.file("Whoson.4"));
        for (auto* n : {bob.get(), cy.get(), dan.get()}) mark_life(*n);
        cy->die();
        dir.write(".gabblery-2-chat", "");
        dir.write(".gabblery-3-chat", "");
        door_config.highest_node = 4;
    }
    std::string texts_for(int node) const {
        std::string out;
        for (int s = 1; s < 10; ++s) {
            const std::string m = read("Msg" + std::to_string(node) + "." + std::to_string(s));
            if (m.empty()) break;
            out += m.substr(m.rfind("\r\n", m.size() - 3) + 2);
        }
        return out;
    }
};

// The gone node is told once, before the line that found it; only marked
// nodes hear of leaving; without the option nothing is claimed or told.
TEST_F(ChatNotices, AGoneNodeIsToldOnceAndOnlyToNodesInChatMode) {
    door_config.options.notices = NoticeReach::all;
    post_to_all_nodes("hello");
    post_to_all_nodes("again");
    EXPECT_EQ(texts_for(2), "Cy has left CHAT Mode (node 3 stopped)\r\nhello\r\nagain\r\n");
    EXPECT_EQ(texts_for(4), "hello\r\nagain\r\n");
    EXPECT_EQ(texts_for(3), "");
    EXPECT_TRUE(names().count(".gabblery-3-gone"));

    chat_mode_entered();
    EXPECT_TRUE(names().count(".gabblery-1-chat"));
    chat_mode_left_to_menu();
    EXPECT_FALSE(names().count(".gabblery-1-chat"));
    EXPECT_EQ(texts_for(2).substr(texts_for(2).rfind("again\r\n") + 7),
              "Ann has left CHAT Mode (back to the main menu)\r\n");
    EXPECT_EQ(texts_for(4), "hello\r\nagain\r\n");
}

TEST_F(ChatNotices, WithoutTheOptionNothingIsClaimedOrTold) {
    post_to_all_nodes("hello");
    chat_mode_entered();
    chat_mode_left_to_menu();
    EXPECT_EQ(texts_for(2), "hello\r\n");
    EXPECT_FALSE(names().count(".gabblery-3-gone"));
    EXPECT_FALSE(names().count(".gabblery-1-chat"));
}
}  // namespace
