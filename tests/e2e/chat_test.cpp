// Three callers on nodes 1, 2 and 3 of one node directory, each in its own
// copy of the door on its own terminal: who is on-line, chat lines, a
// private message, and a kick.
#include <array>
#include <memory>
#include <string>

#include "chat_nodes.hpp"

namespace e2e {
namespace {

using ChatTest = ChatNodes;

TEST_F(ChatTest, LinesReachEveryOtherNodeAndPrivateTextOnlyItsRecipient) {
    write_file(site.node_dir / "Confon.1", "");  // node 1 is a member of the conference
    for (int n = 1; n <= 3; ++n) enter_chat(n);
    // A member already in chat mode hears of the later arrivals; others do not.
    EXPECT_TRUE(node(1).door->wait_for(node(1).term, "Enigma has just entered CHAT Mode"));

    EXPECT_TRUE(node(1).term.contains("Automated System")) << node(1).term.dump();
    EXPECT_FALSE(node(2).term.contains("Automated System")) << node(2).term.dump();

    say(2, "Hello from node two");
    for (int n : {1, 3}) {
        ASSERT_TRUE(node(n).door->wait_for(node(n).term, "Hello from node two")) << n;
        const int row = node(n).term.find_row("Hello from node two");
        EXPECT_TRUE(node(n).term.contains("Amazing Grace")) << node(n).term.dump();
        EXPECT_GT(row, 0);
    }
    node(2).door->settle();
    EXPECT_EQ(node(2).term.find_row("Hello from node two"), node(2).term.find_row("\u2514> Hello from node two"))
        << "the sender sees only its own typing\n"
        << node(2).term.dump();

    // A private message from node 1 to node 3.
    node(1).term.send("/");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Choice >"));
    node(1).term.send("s");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Enter Node Number Recipient"));
    node(1).term.send("3\r");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Are the above recipient details correct ?"));
    EXPECT_TRUE(node(1).term.contains("Enigma")) << node(1).term.dump();
    node(1).term.send("y");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Message > "));
    node(1).term.send("just for you\r");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Message Sent ..."));
    ASSERT_TRUE(node(3).door->wait_for(node(3).term, "just for you")) << node(3).term.dump();
    node(2).door->settle();
    EXPECT_FALSE(node(2).term.contains("just for you")) << node(2).term.dump();
}

TEST_F(ChatTest, KickEndsTheOtherDoorAndItsFilesGo) {
    enter_chat(1);
    enter_chat(2);
    ASSERT_TRUE(std::filesystem::exists(site.node_dir / "Whoson.2"));
    ASSERT_NO_FATAL_FAILURE(kick(1, 2));
    EXPECT_TRUE(exited_with(node(2).door->wait_exit(), 0)) << node(2).term.dump();
    EXPECT_TRUE(node(2).term.contains(std::string(returning))) << node(2).term.dump();
    EXPECT_FALSE(std::filesystem::exists(site.node_dir / "Whoson.2"));
    EXPECT_TRUE(node(1).door->running());

    // Node 1 leaves as a caller does: the chat menu's Q, then the main menu's.
    node(1).term.send("/");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Choice >"));
    node(1).term.send("q");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Please enter your choice"));
    node(1).term.send("q");
    EXPECT_TRUE(exited_with(node(1).door->wait_exit(), 0));
    EXPECT_TRUE(std::filesystem::is_empty(site.node_dir)) << "node files left behind";
}

TEST_F(ChatTest, WhoIsOnlineListsEveryNode) {
    enter_chat(1);
    ASSERT_NO_FATAL_FAILURE(enter_main_menu(2));
    ChatNode& two = node(2);
    two.term.send("2");
    ASSERT_TRUE(two.door->wait_for(two.term, "Countess")) << two.term.dump();
    EXPECT_TRUE(two.term.contains("Amazing Grace")) << two.term.dump();
}
}  // namespace
}  // namespace e2e
