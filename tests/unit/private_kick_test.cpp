#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/message_files.hpp"
#include "app/private_kick.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

class PrivateKick : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        go_remote();
        online(2, "Bob", "Oslo", "14400");
        online(3, "Cy");
    }
};

TEST_F(PrivateKick, NodeTextMustNameAPresenceFileAsTyped) {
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

TEST_F(PrivateKick, RecipientScreens) {
    const struct {
        const char* node;
        bool kick;
        std::vector<std::string> rows;
    } cases[] = {
        {"2",
         false,
         {"Send Private Message :", std::string(23, '\xC4'), "", "Node # 2", "Recipient : Bob, Oslo.", "",
          "Are the above recipient details correct ? (y/N) No", "", "Returning to Chat Mode ..."}},
        {"3",
         true,
         {"Kick User Off Gabblery :", std::string(24, '\xC4'), "", "Node # 3", "Recipient : Cy, Local User.", "",
          "Are the above recipient details correct ? (y/N)", "Confirming the above will kick the user off gabblery!",
          "No", "", "Returning to Chat Mode ..."}},
    };
    for (const auto& c : cases) {
        type_keys(std::string(c.node) + "\r\r");  // Enter answers No
        c.kick ? ask_kick_target() : ask_private_recipient();
        std::vector<std::string> rows;
        for (int r = 1; r <= static_cast<int>(c.rows.size()); ++r) rows.push_back(row_text(r));
        EXPECT_EQ(rows, c.rows) << c.node;
        EXPECT_EQ(runs(5), "{0F}Recipient : {0E}" + std::string(c.kick ? "Cy" : "Bob") + "{0F}, {0E}" +
                               (c.kick ? "Local User" : "Oslo") + "{0F}.");
    }
    EXPECT_TRUE(names().count("Msg2.1") == 0 && names().count("Msg3.1") == 0);
}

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
    type_keys("2\ry" + std::string(250, 'z') + "\r");
    ask_private_recipient();
    EXPECT_EQ(read("Msg2.1"), "Ann\r\nLocal Logon\r\nPRIVATE : " + std::string(245, 'z') + "\r\n");
    EXPECT_FALSE(dir.has("Msg3.1"));
    EXPECT_FALSE(dir.has("Msg1.1"));
    // The editor keeps what fits behind "PRIVATE : " and rings for the rest.
    EXPECT_NE(transcript().find("Message > " + std::string(245, 'z') + "\a\nMessage Sent ... \n"), std::string::npos)
        << transcript();

    // The recipient shows it like any message; node 3 has nothing.
    line.sent.clear();
    become(2, "Bob", "Oslo");
    collect_messages();
    EXPECT_EQ(transcript(), "Ann, Local Logon.\n\xC0 PRIVATE : " + std::string(245, 'z') + "\n");
}

TEST_F(PrivateKick, EmptyOrMarkerTextIsAborted) {
    for (const std::string& text : {std::string(), std::string(kick_order_marker)}) {
        line.sent.clear();
        type_keys("2\ry" + text + "\r");
        ask_private_recipient();
        EXPECT_NE(transcript().find("Message Aborted!\n\nReturning to Chat Mode ... \n"), std::string::npos);
    }
    EXPECT_FALSE(dir.has("Msg2.1"));
}

TEST_F(PrivateKick, PromptOwnNodeMessageShowsInOwnScan) {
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
    ask_kick_target();
    EXPECT_NE(transcript().find("Yes\n\nKicking Off User ... \n"), std::string::npos);
    EXPECT_EQ(read("Msg2.1"),
              "Ann\r\n" + std::string(kick_sender_marker) + "\r\n" + std::string(kick_order_marker) + "\r\n");

    line.sent.clear();
    become(2, "Bob", "Oslo");
    platform::exit_chain_push(door_exit_steps);
    EXPECT_EQ(ending_of([] { collect_messages(); }), 0);
    const std::string t = transcript();
    EXPECT_NE(t.find("  You have been kicked off \n"), std::string::npos);
    EXPECT_EQ(t.find(kick_order_marker), std::string::npos);  // the order itself is never shown
    EXPECT_EQ(names(), (std::set<std::string>{"Whoson.1", "Whoson.3", "Msg3.1"}));
}

TEST_F(PrivateKick, KickingOwnNodeEndsOwnDoorAtTheNextScan) {
    online(1, "Ann");
    type_keys("1\ry");
    ask_kick_target();
    EXPECT_EQ(ending_of([] { collect_messages(); }), 0);
    EXPECT_FALSE(dir.has("Msg1.1"));
}

TEST_F(PrivateKick, RecipientTextIsNeutralised) {
    online(2, "B\x1b[31mob", "Os\x07lo");
    type_keys("2\rn");
    ask_private_recipient();
    EXPECT_EQ(row_text(5), "Recipient : B.[31mob, Os.lo.");
    EXPECT_EQ(line.sent.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(line.sent.find('\x07'), std::string::npos);
}

}  // namespace
