/*
 * Runs the dialogs that send a private message or a kick order to one node, together with the scan
 * that receives them. The tests queue the answers as keys: a node number with Enter, the
 * confirmation, and for a message its text. A confirmed dialog writes a message file for the
 * target and returns its closing lines; become() then turns the same process into the recipient,
 * whose collect_messages() shows the message or obeys the order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/message_files.hpp"
#include "app/private_kick.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

// The text of a dialog's closing lines, one per line end.
std::string closing_text(DialogEnd closing) {
    std::string text;
    for (const Run& r : closing) text += std::string(r.text) + (r.end == line_end ? "\n" : "");
    return text;
}

class PrivateKick : public ChatFixture {
protected:
    // Node 1, the caller, gets no presence file here; tests that address or check the own node
    // bring it on-line themselves.
    void SetUp() override {
        ChatFixture::SetUp();
        go_remote();
        online(2, "Bob", "Oslo", "14400");
        online(3, "Cy");
    }
};

TEST_F(PrivateKick, NodeTextMustNameAPresenceFileAsTyped) {
    // This file makes "x" match a name on the disk, so its refusal shows that the text has to be a
    // node number as well.
    dir.write("Whoson.x", "Mallory\r\n\r\n0\r\n");
    const struct {
        std::string typed;
        const char* answer;  // what follows the prompt
        bool beep;
    } cases[] = {
        {"", "Message Aborted!", false},
        {"9", "User not currently using Gabblery ... Returning to Chat Mode ...", true},
        {"x", "User not currently using Gabblery ... Returning to Chat Mode ...", true},
        {"02", "User not currently using Gabblery ... Returning to Chat Mode ...", true},
        {"../Whoson.2", "User not currently using Gabblery ... Returning to Chat Mode ...", true},
        {"2", "Send Private Message : ", false},
    };
    for (const auto& c : cases) {
        line.sent.clear();
        type_keys(c.typed + "\rn");
        ask_private_recipient();
        const std::string t = transcript();
        EXPECT_NE(t.find(c.answer), std::string::npos) << c.typed << ": " << t;
        EXPECT_EQ(t.find('\a') != std::string::npos, c.beep) << c.typed;
        platform::console().keys.clear();
    }
    EXPECT_FALSE(dir.has("Msg2.1"));
}

// The location after the name has three forms: the given one, "Local User" for a local caller
// without one, and nothing for a remote caller without one. A kick prints a warning under the
// question and its answer below that.
TEST_F(PrivateKick, RecipientScreens) {
    online(4, "Dee", "", "33600");  // a remote caller whose BBS gave no location
    const struct {
        const char* node;
        bool kick;
        std::vector<std::string> rows;
        const char* recipient;  // row 5's runs
    } cases[] = {
        {"2",
         false,
         {"Send Private Message :", std::string(23, '\xC4'), "", "Node # 2", "Recipient : Bob, Oslo.", "",
          "Are the above recipient details correct ? (y/N) No", "", ""},
         "{0F}Recipient : {0E}Bob{0F}, {0E}Oslo{0F}."},
        {"3",
         true,
         {"Kick User Off Gabblery :", std::string(24, '\xC4'), "", "Node # 3", "Recipient : Cy, Local User.", "",
          "Are the above recipient details correct ? (y/N)", "Confirming the above will kick the user off gabblery!",
          "No", "", ""},
         "{0F}Recipient : {0E}Cy{0F}, {0E}Local User{0F}."},
        {"4",
         false,
         {"Send Private Message :", std::string(23, '\xC4'), "", "Node # 4", "Recipient : Dee.", ""},
         "{0F}Recipient : {0E}Dee{0F}."},
    };
    for (const auto& c : cases) {
        type_keys(std::string(c.node) + "\r\r");  // Enter answers No
        // What the caller reads once back in chat mode.
        EXPECT_EQ(closing_text(c.kick ? ask_kick_target() : ask_private_recipient()), "Returning to Chat Mode ... \n");
        std::vector<std::string> rows;
        for (int r = 1; r <= static_cast<int>(c.rows.size()); ++r) rows.push_back(row_text(r));
        EXPECT_EQ(rows, c.rows) << c.node;
        EXPECT_EQ(runs(5), c.recipient);
    }
    EXPECT_TRUE(names().count("Msg2.1") == 0 && names().count("Msg3.1") == 0);
}

// Each yes is followed by the text and takes the next free slot, Msg2.1 and then Msg2.2. After the
// other keys no text is queued, because the dialog must end there; Enter counts as no.
TEST_F(PrivateKick, OnlyYesConfirms) {
    for (const char* key : {"y", "Y"}) {
        type_keys(std::string("2\r") + key + "psst\r");
        ask_private_recipient();
    }
    for (const char* key : {"n", "\r", "x", "q"}) {
        type_keys(std::string("2\r") + key);
        ask_private_recipient();
    }
    EXPECT_EQ(read("Msg2.1"), "Ann\r\nCape Town\r\nPRIVATE : psst\r\n");
    EXPECT_EQ(read("Msg2.2"), "Ann\r\nCape Town\r\nPRIVATE : psst\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"Whoson.2", "Whoson.3", "Msg2.1", "Msg2.2"}));
    EXPECT_TRUE(platform::console().keys.empty());
}

TEST_F(PrivateKick, PrivateMessageReachesOnlyItsRecipient) {
    caller_info.user_location = "";
    // "PRIVATE : " takes 10 of the message's 255 characters, so 245 of the 250 typed are kept, and
    // the five surplus keys leave one bell in the transcript.
    type_keys("2\ry" + std::string(250, 'z') + "\r");
    EXPECT_EQ(closing_text(ask_private_recipient()), "Message Sent ... \n");
    // A remote caller whose BBS gave no location sends none.
    EXPECT_EQ(read("Msg2.1"), "Ann\r\n\r\nPRIVATE : " + std::string(245, 'z') + "\r\n");
    EXPECT_FALSE(dir.has("Msg3.1"));
    EXPECT_FALSE(dir.has("Msg1.1"));
    // The editor keeps what fits behind "PRIVATE : " and rings for the rest.
    EXPECT_TRUE(transcript().ends_with("Message > " + std::string(245, 'z') + "\a\n")) << transcript();

    // The recipient shows it like any message; node 3 has nothing.
    line.sent.clear();
    become(2, "Bob", "Oslo");
    collect_messages();
    EXPECT_EQ(transcript(), "Ann.\n\xC0 PRIVATE : " + std::string(245, 'z') + "\n");
}

TEST_F(PrivateKick, OnlyALocalSessionSendsLocalLogon) {
    caller_info.user_location = "";
    // A baud rate of 0 marks a local session. Only then does the empty location go out as "Local
    // Logon"; the remote sender above leaves the line empty.
    caller_info.baud_rate = 0;
    type_keys("2\rypsst\r");
    ask_private_recipient();
    EXPECT_EQ(read("Msg2.1"), "Ann\r\nLocal Logon\r\nPRIVATE : psst\r\n");
}

TEST_F(PrivateKick, EmptyOrMarkerTextIsAborted) {
    // The order's marker typed as a message is turned down just like an empty text, and no file is
    // written.
    for (const std::string& text : {std::string(), std::string(kick_order_marker)}) {
        line.sent.clear();
        type_keys("2\ry" + text + "\r");
        EXPECT_EQ(closing_text(ask_private_recipient()), "Message Aborted!\n\nReturning to Chat Mode ... \n");
    }
    EXPECT_FALSE(dir.has("Msg2.1"));
}

TEST_F(PrivateKick, PromptOwnNodeMessageShowsInOwnScan) {
    // The caller's own node needs a presence file too before its number is accepted. Unlike a
    // kick, a private message to oneself is allowed.
    online(1, "Ann", "Cape Town");
    type_keys("1\ryto me\r");
    ask_private_recipient();
    line.sent.clear();
    collect_messages();
    EXPECT_EQ(transcript(), "Ann, Cape Town.\n\xC0 PRIVATE : to me\n");
}

// Node 1 kicks node 2; node 2's next scan shows the kicked-off screen and
// ends its door, which removes node 2's files only.
TEST_F(PrivateKick, KickEndsTheTargetsDoor) {
    caller_info.user_location = "";  // an empty location still sends a working order
    online(1, "Ann");
    dir.write("Msg3.1", "Ann\r\n\r\nfor Cy\r\n");
    type_keys("2\ry");
    EXPECT_EQ(closing_text(ask_kick_target()), "Kicking Off User ... \n");
    EXPECT_TRUE(transcript().ends_with("Yes\n\n")) << transcript();
    // The order travels as an ordinary message file: the alias, a marker in the place of the
    // location, and the order's marker as the text.
    EXPECT_EQ(read("Msg2.1"),
              "Ann\r\n" + std::string(kick_sender_marker) + "\r\n" + std::string(kick_order_marker) + "\r\n");

    line.sent.clear();
    become(2, "Bob", "Oslo");
    // The door's exit steps have to be in the chain before the scan, since the scan ends the door
    // and the directory is then checked for what the exit left behind.
    platform::exit_chain_push(door_exit_steps);
    EXPECT_EQ(ending_of([] { collect_messages(); }), 0);
    const std::string t = transcript();
    EXPECT_NE(t.find("  You have been kicked off \n"), std::string::npos);
    EXPECT_EQ(t.find(kick_order_marker), std::string::npos);  // the order itself is never shown
    EXPECT_EQ(names(), (std::set<std::string>{"Whoson.1", "Whoson.3", "Msg3.1"}));
}

TEST_F(PrivateKick, OwnNodeCannotBeKicked) {
    online(1, "Ann");
    type_keys("1\r");
    // The refusal is already on the screen, so there are no closing lines to return, and no
    // confirmation is asked.
    EXPECT_TRUE(ask_kick_target().empty());
    EXPECT_NE(screen_text().find("You cannot kick yourself off ... Returning to Chat Mode ..."), std::string::npos)
        << screen_text();
    EXPECT_FALSE(dir.has("Msg1.1"));
    EXPECT_TRUE(platform::console().keys.empty());
}

TEST_F(PrivateKick, RecipientTextIsNeutralised) {
    online(2, "B\x1b[31mob", "Os\x07lo");
    type_keys("2\rn");
    ask_private_recipient();
    // Only the control bytes turn into dots; the printable rest of the sequence stays as text.
    EXPECT_EQ(row_text(5), "Recipient : B.[31mob, Os.lo.");
    EXPECT_EQ(line.sent.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(line.sent.find('\x07'), std::string::npos);
}

}  // namespace
