/*
 * Drives the alias selection screen and the main menu from start to finish with scripted keys, and
 * checks what the caller sees and what the door records. Keys are queued before the call, or typed
 * by a fake clock callback that first copies the screen while the menu waits for input. Results
 * are read from the screen rows, the transcript of the remote line, the session's alias and the
 * Whoson.1 file. Loops over cases share one fixture, so each case has to use up its keys and leave
 * the next a known start.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/alias_menu.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

class AliasMenu : public ChatFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, so that the values below replace what it leaves. The alias
        // starts empty because alias_selection is what has to fill it.
        ChatFixture::SetUp();
        session_state.alias = "";
        caller_info.user_name = "Ann Smith";
        caller_info.user_alias = "Annie";
    }
};

TEST_F(AliasMenu, SelectionRows) {
    // The expected rows use the form runs() returns, in which {0F} gives the attribute, in hex, of
    // the text after it. C4h is the CP437 horizontal line, 70 to a rule.
    const std::string rule = "{0F}" + std::string(70, '\xC4');
    const struct {
        const char* alias;  // in the drop file
        const char* row6;
    } cases[] = {
        {"Annie", "{0F} [{07}2{0F}] Annie"},
        {"", ""},           // the name serves as both and is offered once
        {"Ann Smith", ""},  // the same name twice is offered once
    };
    for (const auto& c : cases) {
        caller_info.user_alias = c.alias;
        std::vector<std::string> rows;
        int cursor_x = 0, cursor_y = 0;
        // The callback comes due a second later, with the finished screen waiting for a key. It
        // copies rows and cursor first and types "2" last, since that choice ends the call and the
        // screen need not survive it.
        fake_clock.at(fake_clock.now_ms + 1000, [&] {
            for (int r = 1; r <= 13; ++r) rows.push_back(runs(r));
            cursor_x = screen().cursor_x;
            cursor_y = screen().cursor_y;
            type_keys("2");
        });
        alias_selection();
        const std::vector<std::string> expected = {
            rule,
            "{07}       Gabblery v0.01",
            rule,
            "",
            "{07} [1{0F}] Ann Smith",
            c.row6,
            "{0F} [{07}3{0F}] New Alias",
            "",
            "{0F} [{07}Q{0F}] Quit / Exit Gabblery v0.01",
            "",
            rule,
            "{07}             Please select your username from the above ?",
            rule,
        };
        EXPECT_EQ(rows, expected) << c.alias;
        // The prompt is 13 blanks and 44 characters, 57 columns in all. A blank follows in column
        // 58, so the cursor waits in column 59 of row 12, above the closing rule.
        EXPECT_EQ(cursor_x, 59);
        EXPECT_EQ(cursor_y, 12);
    }
    // Without a drop-file alias the name serves as both, and its key takes it.
    EXPECT_EQ(caller_info.user_alias, "Ann Smith");
    EXPECT_EQ(read("Whoson.1"), "Ann Smith\r\nCape Town\r\n0\r\n");
}

TEST_F(AliasMenu, ChoicesSetTheAlias) {
    const struct {
        const char* name;
        std::string keys;
        std::string alias;
    } cases[] = {
        {"name", "1", "Ann Smith"},
        {"drop file alias", "2", "Annie"},
        {"new alias", "3Zed\r", "Zed"},
        {"ENTER aborts the new alias and the screen comes back", "3\r2", "Annie"},
        {"other keys are ignored", "7x\r 1", "Ann Smith"},
        {"a long name keeps 25 characters", "3" + std::string(40, 'n') + "\r", std::string(25, 'n')},
    };
    // The alias is not cleared between cases, so neighbouring cases expect different ones: a
    // choice that did nothing would show the alias of the case before.
    for (const auto& c : cases) {
        type_keys(c.keys);
        alias_selection();
        EXPECT_EQ(session_state.alias, c.alias) << c.name;
        EXPECT_EQ(read("Whoson.1"), c.alias + "\r\nCape Town\r\n0\r\n") << c.name;
        // A key left over would be read by the next case as its first choice. For the long name
        // this also shows that the 15 characters past the 25th were taken off the queue.
        EXPECT_TRUE(platform::console().keys.empty()) << c.name;
    }
}

// A refused choice says why under the screen and the caller chooses again.
TEST_F(AliasMenu, BlankOrTakenAliasesAreRefused) {
    // The other user's name is in capitals, so refusing "Annie" and "annie" depends on a
    // comparison that ignores case.
    online(2, "ANNIE");
    go_remote();
    const struct {
        const char* name;
        bool unique;
        std::string user_name;
        std::string keys;
        std::string alias;
        std::string refusal;  // empty: none
    } cases[] = {
        {"a drop-file name of blanks", false, "   ", "12", "Annie", "An alias cannot be blank"},
        {"blanks typed", false, "Ann Smith", "3  \rZed\r", "Zed", "An alias cannot be blank"},
        {"without the option an alias may be shared", false, "Ann Smith", "2", "Annie", ""},
        {"the drop file's alias, in use", true, "Ann Smith", "21", "Ann Smith", "That alias is in use on node 2"},
        {"typed, in another case", true, "Ann Smith", "3annie\rAnn\r", "Ann", "That alias is in use on node 2"},
    };
    // Each refused choice is followed by keys for a good one, as alias_selection returns only with
    // an alias set. With "21", key 2 is refused for node 2's user and key 1 then takes "Ann
    // Smith".
    for (const auto& c : cases) {
        door_config.options.unique_aliases = c.unique;
        caller_info.user_name = c.user_name;
        line.sent.clear();
        type_keys(c.keys);
        alias_selection();
        EXPECT_EQ(session_state.alias, c.alias) << c.name;
        // Both sides are booleans: the text is found exactly when a refusal is expected. A case
        // without one searches for "please choose another" and must not find it.
        EXPECT_EQ(transcript().find(c.refusal.empty() ? "please choose another" : c.refusal) != std::string::npos,
                  !c.refusal.empty())
            << c.name << "\n"
            << transcript();
        EXPECT_TRUE(platform::console().keys.empty()) << c.name;
    }
    door_config.options.unique_aliases = false;
}

TEST_F(AliasMenu, QuitEndsTheDoorWithoutTheFarewell) {
    platform::exit_chain_push(door_exit_steps);
    for (const char* key : {"q", "Q"}) {
        type_keys(key);
        EXPECT_EQ(ending_of([] { alias_selection(); }), 0);
        // Row 2 still has the selection screen's title, indented seven columns. The farewell's
        // title is indented five, as the end of MainMenuKeys shows.
        EXPECT_EQ(row_text(2), "       Gabblery v0.01");  // no farewell screen
        EXPECT_NE(screen_text().find("Thank you for using Gabblery v0.01 ..."), std::string::npos);
        // Registered again so that the next key's ending has these steps to run too.
        platform::exit_chain_push(door_exit_steps);
    }
    EXPECT_FALSE(dir.has("Whoson.1"));
}

TEST_F(AliasMenu, MainMenuScreen) {
    session_state.alias = "Ann";
    caller_info.node_number = 2;
    caller_info.minutes_allowed = 55;
    std::vector<std::string> rows;
    fake_clock.at(1000, [&] {
        for (int r = 1; r <= 16; ++r) rows.push_back(row_text(r));
        type_keys("q");
    });
    EXPECT_EQ(ending_of([] { main_menu(); }), 0);
    // Fatal on purpose: had the callback not run, the indexes below would reach past an empty
    // vector. rows[n] is screen row n + 1.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[5], " Username : Ann ...... Node #2");
    EXPECT_EQ(rows[8], " [1] Change Username    [2] Who is On-Line (All Users on Gabblery)");
    EXPECT_EQ(rows[9], " [3] Enter Chat-Mode");
    EXPECT_EQ(rows[10], "");
    EXPECT_EQ(rows[11], " [Q] Quit/Exit Gabblery");
    EXPECT_EQ(rows[13], std::string(70, '\xC4'));
    EXPECT_EQ(rows[15], " 55 Mins Remaining, Please enter your choice ?");
    // Blank rows come back as "", so 21 leading blanks also mean that row 2 has text further
    // right.
    EXPECT_EQ(rows[1].substr(0, 21), std::string(21, ' '));
}

// The menu counts down with the status line, and the sysop's F6 takes five.
TEST_F(AliasMenu, MainMenuShowsTheMinutesLeft) {
    session_state.alias = "Ann";
    caller_info.minutes_allowed = 60;
    std::vector<std::string> shown;
    // "x" has no meaning in the menu and only makes it draw again, so the copies below see a row
    // drawn at the tenth minute: 60 - 10 = 50, and 45 after F6.
    for (int minute = 1; minute <= 10; ++minute) fake_clock.at(minute * 60'000, [] { type_keys("x"); });  // redraws
    fake_clock.at(10 * 60'000 + 500, [&] {
        shown.push_back(row_text(16));
        type_keys(extended(0x40) + "x");  // F6, then a redraw
    });
    fake_clock.at(10 * 60'000 + 1000, [&] {
        shown.push_back(row_text(16));
        type_keys("q");
    });
    EXPECT_EQ(ending_of([] { main_menu(); }), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{" 50 Mins Remaining, Please enter your choice ?",
                                               " 45 Mins Remaining, Please enter your choice ?"}));
}

TEST_F(AliasMenu, MainMenuKeys) {
    go_remote();
    session_state.alias = "Ann";
    online(2, "Bob");
    const struct {
        const char* name;
        std::string keys;
        const char* shows;  // nullptr: only the menu again
        // The first drawing counts as one. "4x\r" adds one for each of its three keys, which makes
        // 4, and the final "q" leaves without another.
        std::size_t menus;  // times the menu was drawn
    } cases[] = {
        {"keys without a meaning redraw", "4x\r", nullptr, 4},
        {"2 lists all users", "2 ", " List of ALL users logged onto Gabblery : ", 2},
        {"5 lists the conference", "5 ", " List of users in this current conference area : ", 2},
        {"3 enters chat mode", "3/q", "You have entered Chat Mode !", 2},
        {"1 changes the alias", "12", "Please select your username from the above ? ", 2},
    };
    for (const auto& c : cases) {
        line.sent.clear();
        type_keys(c.keys + "q");
        EXPECT_EQ(ending_of([] { main_menu(); }), 0) << c.name;
        const std::string t = transcript();
        std::size_t menus = 0;
        // The words "Mins Remaining" stand for one drawing of the menu, so counting them in the
        // transcript counts the drawings.
        for (std::size_t at = t.find("Mins Remaining"); at != std::string::npos; at = t.find("Mins Remaining", at + 1))
            ++menus;
        EXPECT_EQ(menus, c.menus) << c.name;
        if (c.shows) {
            EXPECT_NE(t.find(c.shows), std::string::npos) << c.name;
        }
        // "q" reached the farewell screen.
        EXPECT_TRUE(t.ends_with("\n     Gabblery v0.01\n" + std::string(70, '\xC4') + "\n\n")) << c.name;
    }
    // Left by the last case, where "1" opened the selection and "2" took the drop file's alias. It
    // depends on that case staying last.
    EXPECT_EQ(session_state.alias, "Annie");
}

}  // namespace
