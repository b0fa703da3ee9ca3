/*
 * Drives chat_mode() with scripted keys on a fake clock and checks what it leaves behind: screen
 * rows and their colours, the text a remote caller received, and the message files in the scratch
 * node directory. Keys are queued or scheduled with fake_clock.at before the call, because
 * chat_mode() keeps control until /q or until the door ends. Whatever has to be seen in between is
 * therefore captured or sent from a scheduled callback.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/chat_mode.hpp"
#include "app/message_files.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

class ChatMode : public ChatFixture {
protected:
    // Rows below the banner (rows 1 to 6) as text.
    static std::vector<std::string> rows_after_banner() {
        std::vector<std::string> rows;
        for (int r = 7; r <= 23; ++r) rows.push_back(row_text(r));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    // A set, because the order in which a directory is listed is not fixed. rfind at position 0
    // matches only names that begin with "Msg".
    std::set<std::string> message_files() const {
        std::set<std::string> m;
        for (const std::string& n : names())
            if (n.rfind("Msg", 0) == 0) m.insert(n);
        return m;
    }
};

const std::string menu_line = " [S]end Private Msg,  [L]ist Users,   [C]hange Conference,  [Q]uit,  [?] Help";
const std::string choice_line = std::string(67, '\xC4') + " Choice >";

TEST_F(ChatMode, BannerRowsAndColours) {
    type_keys("/q");
    chat_mode();
    EXPECT_EQ(runs(1), "{0F}" + std::string(70, '\xC4'));
    // substr(28) starts at column 29, the column whose colour is checked below. A row shorter than
    // 28 characters makes substr throw, which fails the test.
    EXPECT_EQ(row_text(2).substr(28), "  You have entered Chat Mode !");
    EXPECT_EQ(screen().at(2, 2).attr, 0x0F);
    EXPECT_EQ(screen().at(29, 2).attr, 0x0E);
    EXPECT_EQ(row_text(3).substr(28), "  Type /? at the prompt for Help.");
    EXPECT_EQ(screen().at(2, 3).attr, 0x07);
    EXPECT_EQ(row_text(4).substr(28), "  Type / for Menu Options.");
    EXPECT_EQ(screen().at(2, 4).attr, 0x08);
    EXPECT_EQ(runs(5), "{0F}" + std::string(70, '\xC4'));
    EXPECT_EQ(row_text(6), "");
    EXPECT_FALSE(session_state.chat_quit_requested);
}

// Keys that send nothing, and menu choices without an action.
TEST_F(ChatMode, KeysThatSendNothing) {
    // With Bob on line, a line sent by mistake would leave a file such as Msg2.1. Without another
    // node the check for no message files would prove little.
    online(2, "Bob");
    const struct {
        const char* name;
        std::string keys;
        std::vector<std::string> rows;
    } cases[] = {
        {"Enter alone", "\r/q", {std::string(78, '\xC4'), menu_line, choice_line}},
        {"one key then Enter",
         "x\r/q",
         {"Ann, Cape Town. [Type Message, ENTER to abort]", "\xC0> x", std::string(78, '\xC4'), menu_line,
          choice_line}},
        {"unknown menu key",
         "/x/q",
         {std::string(78, '\xC4'), menu_line, choice_line, std::string(78, '\xC4'), menu_line, choice_line}},
        {"change conference says that there is only one, so the next keys are not taken for a name",
         "/c/q",
         {std::string(78, '\xC4'), menu_line, choice_line, "There is only one conference here: General CHAT Area",
          std::string(78, '\xC4'), menu_line, choice_line}},
    };
    // The cases run one after another on the same fixture. Each ends with /q, so the next call
    // enters chat mode anew and its rows are again counted from row 7.
    for (const auto& c : cases) {
        type_keys(c.keys);
        chat_mode();
        EXPECT_EQ(rows_after_banner(), c.rows) << c.name;
        EXPECT_TRUE(message_files().empty()) << c.name;
        EXPECT_EQ(session_state.conference_name, "General CHAT Area");
    }
}

TEST_F(ChatMode, TypedLineGoesToTheOtherNodesWithItsFirstKey) {
    online(2, "Bob");
    online(3, "Cy");
    type_keys("hello there\r/q");
    chat_mode();
    EXPECT_EQ(runs(7), "{0E}Ann{0F}, {0E}Cape Town{0F}. [{0B}Type Message, ENTER to abort{0F}]");
    EXPECT_EQ(runs(8), "{0E}\xC0> {0F}hello there");
    // One file for each other node on line, in slot 1, and none for node 1, which is the sender.
    EXPECT_EQ(message_files(), (std::set<std::string>{"Msg2.1", "Msg3.1"}));
    // A message file holds three CR LF lines: alias, location and text. The "h" that opened the
    // input line must be in the text too.
    EXPECT_EQ(read("Msg3.1"), "Ann\r\nCape Town\r\nhello there\r\n");
}

TEST_F(ChatMode, LongLineIsCutTo255InAll) {
    online(2, "Bob");
    // An empty location is worded in two ways: the prompt shows "Local User", while the message
    // file carries "Local Logon".
    caller_info.user_location = "";
    // 301 keys in all. The limit counts the first key as well, so "a" and 254 of the "b"s are sent
    // and the last 46 are dropped.
    type_keys("a" + std::string(300, 'b') + "\r/q");
    chat_mode();
    EXPECT_EQ(row_text(7), "Ann, Local User. [Type Message, ENTER to abort]");
    EXPECT_EQ(read("Msg2.1"), "Ann\r\nLocal Logon\r\na" + std::string(254, 'b') + "\r\n");
}

// An announcement needs both a conference file for the node and a running door there. Node 2 has
// only the file and gets nothing; nodes 3 and 9 have both.
TEST_F(ChatMode, EntryIsAnnouncedToOtherConferenceMembersOnLineOnly) {
    dir.write("Confon.1", "");
    // Written in capitals to show that the member file is found in any case.
    dir.write("CONFON.3", "");
    dir.write("Confon.2", "");  // a member whose door is not running
    dir.write("Confon.9", "");  // above the highest node, a member all the same
    online(3, "Cy");
    online(9, "Nine");
    type_keys("/q");
    chat_mode();
    // The own node is a member, but its caller knows of the entry.
    EXPECT_EQ(screen_text().find("Automated System"), std::string::npos) << screen_text();
    EXPECT_EQ(read("Msg3.1"), "Automated System\r\nGabblery\r\nAnn has just entered CHAT Mode ... \r\n");
    EXPECT_EQ(message_files(), (std::set<std::string>{"Msg3.1", "Msg9.1"}));
}

TEST_F(ChatMode, NoConferenceFileNoAnnouncement) {
    // Bob is on line but has no conference file, so being on line alone does not bring him the
    // announcement.
    online(2, "Bob");
    type_keys("/q");
    chat_mode();
    EXPECT_TRUE(message_files().empty());
}

TEST_F(ChatMode, MessagesWaitingFromTheMainMenuAreShownInSlotOrderOnEntry) {
    // Slot 2 is written before slot 1, so showing messages in the order they were written would
    // fail here.
    dir.write("Msg1.2", "Bob\r\nOslo\r\nsecond\r\n");
    dir.write("Msg1.1", "Bob\r\nOslo\r\nfirst\r\n");
    type_keys("/q");
    chat_mode();
    EXPECT_EQ(row_text(8), "\xC0 first");
    EXPECT_EQ(row_text(10), "\xC0 second");
    // Each message takes two rows from row 7 on, with its text on the second. Two messages fill
    // rows 7 to 10 and the menu's rule comes on row 11.
    EXPECT_EQ(row_text(11), std::string(78, '\xC4'));
}

// A message that arrives while the caller types shows after Enter, before
// the next key is handled; one that arrives while the loop sleeps shows at
// the next scan.
TEST_F(ChatMode, ArrivalsWaitForTheLineBeingTyped) {
    go_remote();
    online(2, "Bob");
    // The "h" opens an input line that stays open until the Enter at 500 ms, so the first message
    // arrives in the middle of typing.
    type_keys("h");
    fake_clock.at(500, [this] {
        arrive("Msg1.1", "Bob\r\nOslo\r\nwhile typing\r\n");
        type_keys("i\r");
    });
    fake_clock.at(5000, [this] {
        // The same slot is used again, which works only if the first message has been shown by
        // now; otherwise this write would replace it.
        arrive("Msg1.1", "Bob\r\nOslo\r\nwhile idle\r\n");
        type_keys("/q");
    });
    chat_mode();
    const std::string t = transcript();
    const std::size_t typed = t.find("\xC0> hi\n");
    const std::size_t first = t.find("\xC0 while typing");
    const std::size_t second = t.find("\xC0 while idle");
    const std::size_t menu = t.find(std::string(78, '\xC4'));
    ASSERT_NE(typed, std::string::npos) << t;
    EXPECT_GT(first, typed);
    EXPECT_LT(first, second);
    EXPECT_LT(second, menu);
    // The idle loop slept in steps of at most the rescan interval.
    EXPECT_LE(fake_clock.now_ms, 5000 + chat_rescan_ms);
}

TEST_F(ChatMode, KickEntryFollowsThePermission) {
    go_remote();
    online(2, "Bob");
    const struct {
        std::int16_t level;
        std::uint16_t kick_level;
        bool offered;
    } cases[] = {{0, 0, true}, {100, 100, true}, {99, 100, false}, {-1, 0, false}};
    // The level must reach the kick level, equal being enough. The last case keeps the comparison
    // signed: -1 taken as 16 unsigned bits would be 65535 and would pass a kick level of 0.
    for (const auto& c : cases) {
        // transcript() reads everything sent so far. Without this the menu of an earlier case
        // would be found again in the cases where the entry must be missing.
        line.sent.clear();
        caller_info.security_level = c.level;
        door_config.kick_level = c.kick_level;
        // With the permission K asks for a node (2, then No at the
        // confirmation); without it K only ends the menu's line.
        type_keys(c.offered ? "/k2\rn/q" : "/k/q");
        chat_mode();
        const std::string t = transcript();
        EXPECT_EQ(t.find("\n [K]ick user Off (SysOp Only)  \n") != std::string::npos, c.offered) << c.level;
        EXPECT_EQ(t.find("Kick User Off Gabblery :") != std::string::npos, c.offered) << c.level;
        if (!c.offered) {
            // The next menu's rule follows the choice line directly, so the refused K printed
            // nothing in between.
            EXPECT_NE(t.find(choice_line + "\n" + std::string(78, '\xC4')), std::string::npos) << t;
        }
        // Also covers the offered cases: the No at the confirmation must leave no file for node 2.
        EXPECT_TRUE(message_files().empty());
    }
}

TEST_F(ChatMode, MenuEntryColours) {
    // Equal to the fixture's kick level of 100, so the menu has its extra row for K and the choice
    // line moves from row 9 to row 10.
    caller_info.security_level = 100;
    type_keys("/q");
    chat_mode();
    EXPECT_EQ(runs(7), "{08}" + std::string(78, '\xC4'));
    EXPECT_EQ(runs(8), "{0F} [{0E}S{0F}]{0E}end Private Msg{0F},  [{0E}L{0F}]{0E}ist Users{0F},   [{0E}C{0F}]{0E}hange "
                       "Conference{0F},  [{0E}Q{0F}]{0E}uit{0F},  [{0E}?{0F}]{0E} Help");
    EXPECT_EQ(runs(9), "{0F} [{0E}K{0F}]{0E}ick user Off ({0F}SysOp Only{0E})");
    EXPECT_EQ(runs(10), "{08}" + std::string(67, '\xC4') + "{0F} Choice >");
}

TEST_F(ChatMode, HelpPauseKeyIsNotInterpretedAndTheBannerFollows) {
    type_keys("/?q");
    fake_clock.at(1000, [] { type_keys("/q"); });
    chat_mode();
    // The "q" that ended the pause did not leave chat mode: the later /q did.
    EXPECT_GE(fake_clock.now_ms, 1000);
    EXPECT_EQ(row_text(2).substr(28), "  You have entered Chat Mode !");
}

TEST_F(ChatMode, HelpScreen) {
    std::vector<std::string> shown;
    type_keys("/?");
    // The help has to be read while its pause is waiting, because the banner is drawn again after
    // the key. The callback runs inside chat_mode(), so the captured vector is still alive.
    fake_clock.at(1000, [&] {
        for (int r = 1; r <= 16; ++r) shown.push_back(runs(r));
        type_keys("x/q");
    });
    chat_mode();
    // Stops the test before the indexing below if the callback never ran and the vector is empty.
    // shown[n] is screen row n + 1.
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[0], "{0E}Chat Mode Help!");
    EXPECT_EQ(shown[1], "{0E}" + std::string(15, '\xC4'));
    EXPECT_EQ(shown[2], "");
    EXPECT_EQ(shown[3], "{0F} [S]end Private Messages - Send a PRIVATE message to ONLY one user");
    EXPECT_EQ(shown[8], "{0F}                           Main Menu");
    EXPECT_EQ(shown[9], "{0F} [?] Help                - This Screen");
    EXPECT_EQ(shown[10], "");
    EXPECT_EQ(shown[11], "{0E}All messages / entries or OTHER than /command will be reguarded as");
    EXPECT_EQ(shown[12], "{0E}a message and will be sent once ENTER is pressed!");
    EXPECT_EQ(shown[15], "{0F} \xC4 {0E}Forced Pause {0F}\xC4 Press any other key to continue \xC4");
}

}  // namespace

namespace {
using ChatModeWatch = ChatFixture;

// A caller who only reads in chat mode is watched as a key wait watches:
// the same endings, the same messages, exit code 0.
TEST_F(ChatModeWatch, IdleReaderMeetsTheWatchdog) {
    // No keys are fed. With 60 minutes allowed the inactivity limit comes first, with 1 minute the
    // caller's time does. All four waits stay far below the 30 minutes after which the fixture
    // throws Stuck.
    const struct {
        const char* name;
        std::int32_t baud;
        std::int16_t minutes;
        bool carrier;
        const char* message;
        std::int64_t at_least_ms;
    } cases[] = {
        {"inactivity, remote", 2400, 60, true, "Keyboard input time has expired!", 183'000},
        {"inactivity, local", 0, 60, true, "Keyboard input time has expired!", 183'000},
        {"time used up", 2400, 1, true, "Sorry, your time has expired!", 60'000},
        {"no carrier", 2400, 60, false, "Loss of Carrier Detected!  Returning to BBS!", 0},
    };
    for (const auto& c : cases) {
        caller_info.baud_rate = c.baud;
        caller_info.minutes_allowed = c.minutes;
        line.carrier_on = c.carrier;
        // The clock runs on from case to case. The third case begins after at least 366,000 ms, so
        // without a new start its single minute would already be used up.
        runtime_state.start_ms = fake_clock.now_ms;
        const std::int64_t before = fake_clock.now_ms;
        EXPECT_EQ(ending_of([] { chat_mode(); }), 0) << c.name;
        EXPECT_NE(screen_text().find(c.message), std::string::npos) << c.name << "\n" << screen_text();
        EXPECT_GE(fake_clock.now_ms - before, c.at_least_ms) << c.name;
        EXPECT_LT(fake_clock.now_ms - before, c.at_least_ms + 10'000) << c.name;
        // The first two cases expect the same message, so one left on the screen would let the
        // second pass without showing its own.
        platform::screen_clear_window(screen());
    }
}

// A key starts a new wait: two minutes of reading, a chat line, and two
// more minutes do not add up to the inactivity ending.
TEST_F(ChatModeWatch, KeyStartsANewWait) {
    go_remote();
    // Without a new wait from this line the inactivity ending would come at about 183 s, before
    // the /q at 240 s.
    fake_clock.at(120'000, [] { type_keys("hi\r"); });
    fake_clock.at(240'000, [] { type_keys("/q"); });
    chat_mode();
    EXPECT_GE(fake_clock.now_ms, 240'000);
}
}  // namespace
