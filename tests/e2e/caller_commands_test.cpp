// Callers on nodes of one node directory, each a remote caller of its own
// door on a terminal of either dialect: the alias checks, the kick of the
// own node, and the chat menu's entries that option lines add (action
// lines, private messages by alias and the reply, ignoring, the flood
// limit), with copies that lack the option beside them.
#include <filesystem>
#include <memory>
#include <string>

#include "../door_sys.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One remote caller (DOOR.SYS "COM1:" on a socket pair) with the drop
// file's alias `alias`; only a `may_kick` caller reaches the kick level.
struct Caller {
    // The order of these members matters: the door is handed pointers to `sysop` and `line` and
    // runs in the site's directory, so it is declared last. Members are destroyed in reverse,
    // which ends the door before the terminals and the directory go away.
    DoorSite site;
    VirtualTerminal sysop;
    CallerSide line;
    std::unique_ptr<LineDoor> door;

    // The door is already running when this returns, but nothing has been awaited: a test goes on
    // with to_alias_screen() or to_chat_mode(). An empty `node_dir` keeps the directory of the
    // site's default configuration, where the caller would not share the other callers' nodes.
    Caller(int node, const fs::path& node_dir, Dialect dialect, const std::string& alias,
           const std::string& option_lines, bool may_kick = false)
        : line(CallerSide::Kind::socket, false, dialect) {
        DoorConfig c = site.default_config();
        c.option_lines = option_lines;
        if (!node_dir.empty()) c.node_dir = node_dir.string() + "/";
        site.write_config(c);
        std::vector<std::string> sys = door_sys_lines("COM1:", "38400", node, "Caller " + std::to_string(node));
        sys[10] = "Far Away";
        sys[14] = may_kick ? "100" : "10";
        sys[35] = alias;
        write_file(site.drop_dir / "DOOR.SYS", crlf_lines(sys));
        LineDoorOptions o;
        o.args = {site.config.string()};
        o.cwd = site.dir.path;
        o.console = &sysop;
        // The drop file names COM1 as the caller's line; this variable points that port at the
        // door's standard streams, which the next assignment ties to the door's end of the socket
        // pair.
        o.env = {{"GABBLERY_COM1", "stdio"}};
        o.stdio = line.door_fd();
        door = std::make_unique<LineDoor>(o, std::vector<CallerSide*>{&line});
        // This comes after the door is started because `door_fd()` is passed to it through the
        // options above.
        line.release_door_end();
    }
    // Waits until `text` is on the caller's screen and adds the screen to the message on failure.
    // Text left there from an earlier step satisfies it at once, so a test that expects the same
    // words a second time needs another check, such as comparing find() with rfind().
    testing::AssertionResult shows(const std::string& text) {
        auto r = door->wait_for([&] { return line.view().contains(text); });
        if (!r)
            return testing::AssertionFailure() << "\"" << text << "\": " << r.message() << "\n" << line.view().dump();
        return r;
    }
    testing::AssertionResult to_alias_screen() {
        if (auto r = shows(std::string(question)); !r) return r;
        line.send("y");
        return shows("Please select your username");
    }
    // Key "2" takes the alias from the drop file and "3" enters chat mode. A caller whose drop
    // file alias is refused does not get past "2", so a test of such a refusal has to go through
    // to_alias_screen() and answer for itself.
    testing::AssertionResult to_chat_mode() {
        if (auto r = to_alias_screen(); !r) return r;
        line.send("2");
        if (auto r = shows("Please enter your choice ?"); !r) return r;
        line.send("3");
        return shows("You have entered Chat Mode");
    }
    // The chat menu, then `key`.
    testing::AssertionResult menu(const std::string& key) {
        // Success means only that the menu was up and the key was sent, not that the door acted on
        // it. Follow the call with shows() or quietly_lacks() for the result.
        line.send("/");
        if (auto r = shows("Choice >"); !r) return r;
        line.send(key);
        return testing::AssertionSuccess();
    }
    // The first character opens the prompt and the rest waits for it: "waves" goes out as "w",
    // then "aves" and Enter. `text` must not be empty, since nothing would open the prompt and
    // substr(1) would throw. Delivery to other nodes is not awaited.
    testing::AssertionResult say(const std::string& text) {
        line.send(text.substr(0, 1));
        if (auto r = shows("Type Message, ENTER to abort"); !r) return r;
        line.send(text.substr(1) + "\r");
        return testing::AssertionSuccess();
    }
    // An absence can't be waited for, so the door is first given time to settle, and then the
    // present screen is searched once. Text that has scrolled off by then is not noticed.
    bool quietly_lacks(const std::string& text) {
        door->settle();
        return !line.view().contains(text);
    }
};

// Each test gets a fresh node directory, and callers started through start() meet in it. The
// callers are locals of the test body, so their doors end before the fixture removes the
// directory.
struct CallerCommands : testing::TestWithParam<Dialect> {
    TempDir shared;
    // Built from `shared`, which therefore has to stay declared above it.
    fs::path node_dir = shared.path / "nodes";
    CallerCommands() { fs::create_directory(node_dir); }
    std::unique_ptr<Caller> start(int node, const std::string& alias, const std::string& options = {},
                                  bool may_kick = false) {
        return std::make_unique<Caller>(node, node_dir, GetParam(), alias, options, may_kick);
    }
};

TEST_P(CallerCommands, BlankAliasesAreRefusedAndTheCallerAskedAgain) {
    auto one = start(1, "Countess");
    ASSERT_TRUE(one->to_alias_screen());
    one->line.send("3");
    ASSERT_TRUE(one->shows("Enter ALIAS : "));
    // Three spaces and Enter: an alias of nothing but blanks counts as blank, not just an empty
    // line.
    one->line.send("   \r");
    ASSERT_TRUE(one->shows("An alias cannot be blank, please choose another."));
    one->line.send("Zed\r");
    ASSERT_TRUE(one->shows("Please enter your choice ?"));
    // The node's Whoson file begins with the alias and CR LF, five bytes for "Zed", so this shows
    // that the second answer is the one other nodes will read.
    EXPECT_EQ(read_file(node_dir / "Whoson.1").substr(0, 5), "Zed\r\n");
}

TEST_P(CallerCommands, UniqueAliasesRefuseOneInUseInAnyCase) {
    auto one = start(1, "Countess");
    ASSERT_TRUE(one->to_chat_mode());
    auto two = start(2, "COUNTESS", "unique_aliases = yes\n");
    ASSERT_TRUE(two->to_alias_screen());
    two->line.send("2");  // the drop file's alias
    ASSERT_TRUE(two->shows("That alias is in use on node 1, please choose another."));
    two->line.send("3");
    ASSERT_TRUE(two->shows("Enter ALIAS : "));
    // The alias in use is "Countess"; the capitals from the drop file were tried above and the
    // small letters are tried here, so both ways in, taking the given alias and typing one, are
    // covered.
    two->line.send("countess\r");
    ASSERT_TRUE(two->shows("Enter ALIAS : countess"));
    two->door->settle();
    const std::string screen = two->line.view().dump();
    const std::string refusal = "That alias is in use on node 1";
    // The first refusal may still be on the screen, so shows() could not tell a second one from
    // it. The positions differ only if the text is there at least twice; with one copy, or none,
    // they are equal and the check fails.
    EXPECT_NE(screen.find(refusal), screen.rfind(refusal)) << "refused again\n" << screen;
    EXPECT_FALSE(two->line.view().contains("Please enter your choice")) << screen;
    two->line.send("Enigma\r");
    ASSERT_TRUE(two->shows("Please enter your choice ?"));
    EXPECT_EQ(read_file(node_dir / "Whoson.2").substr(0, 8), "Enigma\r\n");
    // Without the option the same alias is taken, as ever.
    auto three = start(3, "Countess");
    ASSERT_TRUE(three->to_chat_mode());
}

TEST_P(CallerCommands, ACallerCannotKickTheirOwnNode) {
    // The last argument gives the caller level 100, so that what stops the kick is the check for
    // the own node and not a lack of rights.
    auto one = start(1, "Countess", {}, true);
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(one->menu("k"));
    ASSERT_TRUE(one->shows("Enter Node Number"));
    one->line.send("1\r");
    ASSERT_TRUE(one->shows("You cannot kick yourself off"));
    // Settling comes before the two checks below, so that a door about to end, or to remove its
    // Whoson file, has had time to do it.
    EXPECT_TRUE(one->quietly_lacks("kicked off"));
    EXPECT_TRUE(one->door->running());
    EXPECT_TRUE(fs::exists(node_dir / "Whoson.1"));
}

TEST_P(CallerCommands, ChangeConferenceWithoutRoomsSaysThereIsOnlyOne) {
    auto one = start(1, "Countess");
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(one->menu("c"));
    ASSERT_TRUE(one->shows("There is only one conference here: General CHAT Area"));
    const VirtualTerminal& v = one->line.view();
    const int row = v.find_row("There is only one");
    EXPECT_EQ(v.cell(1, row).fg, 12) << v.dump(true);
    // The words before the name, "There is only one conference here: ", take 35 columns, so column
    // 37 lies inside "General". A change to that wording moves the column to test.
    EXPECT_EQ(v.cell(37, row).fg, 15) << "the conference's name in white\n" << v.dump(true);
}

TEST_P(CallerCommands, ActionLinesShowInTheirColourWhereTheOptionIsOn) {
    auto one = start(1, "Countess", "emotes = yes\n");
    auto two = start(2, "Amazing Grace", "emotes = yes\n");
    auto three = start(3, "Enigma");  // a copy without the option
    for (Caller* c : {one.get(), two.get(), three.get()}) ASSERT_TRUE(c->to_chat_mode());
    ASSERT_TRUE(three->menu("e"));
    EXPECT_TRUE(three->quietly_lacks("Action >")) << "no entry without the option";
    EXPECT_FALSE(three->line.view().contains("[E]mote"));
    ASSERT_TRUE(one->menu("e"));
    EXPECT_TRUE(one->line.view().contains("[E]mote (action)")) << one->line.view().dump();
    ASSERT_TRUE(one->shows("Action > "));
    // Only the action is typed; the star and the alias are put before it, giving "* Countess
    // waves" on the author's screen as well as on the other node's.
    one->line.send("waves\r");
    for (Caller* c : {one.get(), two.get()}) {
        ASSERT_TRUE(c->shows("* Countess waves"));
        const int row = c->line.view().find_row("* Countess waves");
        EXPECT_TRUE(text_in_colour(c->line.view(), row, 13)) << c->line.view().dump();
    }
    // The copy without the option still receives the action, but shows it behind the corner that
    // leads its chat lines.
    ASSERT_TRUE(three->shows("\u2514 * Countess waves")) << "as an ordinary line";
    // The help names the entry where it is on.
    ASSERT_TRUE(one->menu("?"));
    EXPECT_TRUE(one->shows(" [E]mote                 - An action line"));
    ASSERT_TRUE(three->menu("?"));
    // The help must be seen to arrive before the entry's absence is checked, or the check could
    // pass on a screen where no help is drawn yet.
    ASSERT_TRUE(three->shows("Chat Mode Help!"));
    EXPECT_TRUE(three->quietly_lacks("[E]mote"));
}

TEST_P(CallerCommands, PrivateMessagesByAliasAndTheReply) {
    auto one = start(1, "Countess", "private_by_name = yes\n");
    auto two = start(2, "Amazing Grace", "private_by_name = yes\n");
    auto three = start(3, "Amber");
    for (Caller* c : {one.get(), two.get(), three.get()}) ASSERT_TRUE(c->to_chat_mode());
    // An alias may be shortened to its beginning in any case, provided it fits one user. "am" fits
    // both Amazing Grace and Amber and is refused; "AMAZ" further down fits only Amazing Grace and
    // finds node 2.
    const struct {
        const char* typed;
        const char* answer;
    } refused[] = {
        {"am", "Several users' aliases begin so"},
        {"Nobody", "User not currently using Gabblery"},
    };
    for (const auto& r : refused) {
        ASSERT_TRUE(one->menu("s"));
        ASSERT_TRUE(one->shows("Enter Node Number or Alias of Recipient : "));
        one->line.send(std::string(r.typed) + "\r");
        EXPECT_TRUE(one->shows(r.answer)) << r.typed;
    }
    ASSERT_TRUE(one->menu("s"));
    ASSERT_TRUE(one->shows("Alias of Recipient"));
    one->line.send("AMAZ\r");
    ASSERT_TRUE(one->shows("Are the above recipient details correct ?"));
    EXPECT_TRUE(one->line.view().contains("Node # 2")) << one->line.view().dump();
    one->line.send("y");
    ASSERT_TRUE(one->shows("Message > "));
    one->line.send("psst\r");
    ASSERT_TRUE(two->shows("PRIVATE : psst"));
    // The reply goes to the last sender without a prompt for the recipient.
    ASSERT_TRUE(two->menu("r"));
    ASSERT_TRUE(two->shows("Are the above recipient details correct ?"));
    EXPECT_TRUE(two->line.view().contains("Countess")) << two->line.view().dump();
    two->line.send("y");
    ASSERT_TRUE(two->shows("Message > "));
    two->line.send("back at you\r");
    ASSERT_TRUE(one->shows("PRIVATE : back at you"));
    // Node 3 is in chat mode throughout, so it would show the reply if private messages went to
    // everybody.
    EXPECT_TRUE(three->quietly_lacks("back at you"));
    // A copy without the option: node numbers only, no reply entry.
    ASSERT_TRUE(three->menu("s"));
    ASSERT_TRUE(three->shows("Enter Node Number Recipient"));
    EXPECT_FALSE(three->line.view().contains("[R]eply"));
}

TEST_P(CallerCommands, IgnoredCallersAreHiddenUntilTheCallerStops) {
    auto one = start(1, "Countess", "ignore = yes\n", true);  // may kick
    // The history option makes a return to chat mode show earlier lines. Without it, the check
    // after coming back would have nothing to catch.
    auto two = start(2, "Amazing Grace", "ignore = yes\nhistory = 5\n");
    auto three = start(3, "Enigma", "history = 5\n");
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(two->to_chat_mode());
    const struct {
        const char* typed;
        const char* answer;
    } cases[] = {
        {"Automated System", "Automated System cannot be ignored."},
        {"Nobody", "No such user is using Gabblery."},
        {"enig", "Ignoring Enigma for the rest of this session."},
    };
    ASSERT_TRUE(three->to_chat_mode());
    // The order matters: the first two names are refused and change nothing, while the last, a
    // shortened "Enigma", leaves node 2 ignoring node 3 for the steps that follow.
    for (const auto& c : cases) {
        ASSERT_TRUE(two->menu("i"));
        ASSERT_TRUE(two->shows("Ignore (or stop ignoring) which user ? "));
        two->line.send(std::string(c.typed) + "\r");
        EXPECT_TRUE(two->shows(c.answer)) << c.typed;
    }
    ASSERT_TRUE(three->say("can you hear me"));
    // Node 1 ignores nobody, so the line showing here proves that it was posted, and its absence
    // at node 2 is then due to the ignoring.
    ASSERT_TRUE(one->shows("can you hear me"));
    ASSERT_TRUE(three->menu("s"));
    ASSERT_TRUE(three->shows("Enter Node Number"));
    three->line.send("2\r");
    ASSERT_TRUE(three->shows("Are the above recipient details correct ?"));
    three->line.send("y");
    ASSERT_TRUE(three->shows("Message > "));
    three->line.send("hidden whisper\r");
    // The sender gets the usual confirmation, even though the recipient is ignoring them.
    ASSERT_TRUE(three->shows("Message Sent"));
    EXPECT_TRUE(two->quietly_lacks("can you hear me"));
    EXPECT_FALSE(two->line.view().contains("hidden whisper")) << two->line.view().dump();
    // Nor is the line among the earlier ones on coming back into chat mode.
    ASSERT_TRUE(two->menu("q"));
    ASSERT_TRUE(two->shows("Please enter your choice ?"));
    two->line.send("3");
    ASSERT_TRUE(two->shows("You have entered Chat Mode"));
    EXPECT_TRUE(two->quietly_lacks("can you hear me"));
    ASSERT_TRUE(two->menu("i"));
    ASSERT_TRUE(two->shows("which user ? "));
    // The same entry works as a switch: naming a user who is already ignored, in any case, ends
    // the ignoring.
    two->line.send("ENIGMA\r");
    ASSERT_TRUE(two->shows("No longer ignoring Enigma (3 lines not shown)."));
    ASSERT_TRUE(three->say("and now"));
    EXPECT_TRUE(two->shows("and now"));
    // A caller who may kick cannot be ignored.
    ASSERT_TRUE(two->menu("i"));
    ASSERT_TRUE(two->shows("which user ? "));
    two->line.send("Countess\r");
    EXPECT_TRUE(two->shows("Countess is a System Operator and cannot be ignored."));
}

TEST_P(CallerCommands, LinesOverTheFloodLimitAreNotSent) {
    auto one = start(1, "Countess", "flood = 2/60\n");
    auto two = start(2, "Amazing Grace");
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(two->to_chat_mode());
    // The option reads as lines per seconds, here two in 60. The first two lines use up the
    // allowance and the third is refused, as long as all three are typed within that minute.
    for (const char* text : {"first line", "second line", "third line"}) ASSERT_TRUE(one->say(text));
    ASSERT_TRUE(one->shows("Slow down! At most 2 lines in 60 seconds: that line was not sent."));
    const VirtualTerminal& v = one->line.view();
    // The refusal belongs directly under the line it refuses.
    EXPECT_EQ(v.find_row("Slow down!"), v.find_row("third line") + 1) << v.dump();
    ASSERT_TRUE(two->shows("second line"));
    EXPECT_TRUE(two->quietly_lacks("third line"));
    EXPECT_TRUE(two->line.view().contains("first line"));
}

// With the line typed live: ":" starts an action line, and a line over the
// flood limit stays in the input line instead of being lost.
TEST_P(CallerCommands, LiveLinesTakeActionsAndKeepALineOverTheFloodLimit) {
    // Action lines count towards the limit too: ":waves" is the first of the two, "second line"
    // the second, and "third line" is over it.
    auto one = start(1, "Countess", "live_input = yes\nemotes = yes\nflood = 2/60\n");
    auto two = start(2, "Amazing Grace", "emotes = yes\n");
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(two->to_chat_mode());
    ASSERT_TRUE(one->say(":waves"));
    for (Caller* c : {one.get(), two.get()}) {
        ASSERT_TRUE(c->shows("* Countess waves"));
        const int row = c->line.view().find_row("* Countess waves");
        EXPECT_TRUE(text_in_colour(c->line.view(), row, 13)) << c->line.view().dump();
    }
    // The colon only marks the action and is not sent as part of the text.
    EXPECT_FALSE(two->line.view().contains(":waves")) << two->line.view().dump();
    ASSERT_TRUE(one->say("second line"));
    ASSERT_TRUE(two->shows("second line"));
    ASSERT_TRUE(one->say("third line"));
    ASSERT_TRUE(one->shows("Slow down! At most 2 lines in 60 seconds: that line was not sent."));
    ASSERT_TRUE(one->shows("\u2514> third line"));
    const VirtualTerminal& v = one->line.view();
    // The line is drawn again under the refusal, the cursor at its end.
    EXPECT_EQ(v.row_text(v.cursor().row), "\u2514> third line") << v.dump();
    EXPECT_GT(v.cursor().row, v.find_row("Slow down!")) << v.dump();
    EXPECT_TRUE(two->quietly_lacks("third line"));
}

// Nodes 1 and 2 have rooms; node 3 runs a copy without them, which is
// said in the room's header, gets what the first room gets and posts to
// every room.
TEST_P(CallerCommands, RoomsKeepTheirLinesAndNoticesToThemselves) {
    for (int n : {1, 2, 3}) write_file(node_dir / ("Confon." + std::to_string(n)), "");
    const std::string rooms = "rooms = Lobby, Games\nhistory = 5\n";
    // Node 3 enters first, so that node 1 finds it there on entering and can name it in the room's
    // header.
    auto three = start(3, "Enigma");
    ASSERT_TRUE(three->to_chat_mode());
    auto one = start(1, "Countess", rooms);
    ASSERT_TRUE(one->to_chat_mode());
    ASSERT_TRUE(one->shows("Room : Lobby"));
    EXPECT_TRUE(one->shows("Node 3 runs a copy without rooms: its lines reach every room."));
    auto two = start(2, "Amazing Grace", rooms);
    ASSERT_TRUE(two->to_chat_mode());
    // Node 2 enters by way of the first room, the Lobby, so node 1 sees this one notice. The check
    // for a single "has just entered" further down counts on it.
    ASSERT_TRUE(one->shows("Amazing Grace has just entered CHAT Mode"));
    ASSERT_TRUE(two->menu("c"));
    ASSERT_TRUE(two->shows("Room number or name <ENTER Aborts> : "));
    EXPECT_TRUE(two->line.view().contains("1) Lobby  (you are here)")) << two->line.view().dump();
    // A room can be picked by the beginning of its name: "ga" is enough for Games.
    two->line.send("ga\r");
    ASSERT_TRUE(two->shows("Room : Games"));

    ASSERT_TRUE(one->say("lobby line"));
    ASSERT_TRUE(three->shows("lobby line"));
    ASSERT_TRUE(two->say("games line"));
    ASSERT_TRUE(three->say("old copy line"));
    // The line posted last is awaited in both rooms before the absence checks below, which look at
    // the screens once and do not wait themselves.
    for (Caller* c : {one.get(), two.get()}) EXPECT_TRUE(c->shows("old copy line"));
    EXPECT_FALSE(two->line.view().contains("lobby line")) << two->line.view().dump();
    EXPECT_FALSE(one->line.view().contains("games line")) << one->line.view().dump();
    EXPECT_FALSE(three->line.view().contains("games line")) << three->line.view().dump();

    // Back into chat mode from the Games room: the Lobby hears nothing of
    // it, and the room's own history is all that is shown.
    ASSERT_TRUE(two->menu("q"));
    ASSERT_TRUE(two->shows("Please enter your choice ?"));
    two->line.send("3");
    ASSERT_TRUE(two->shows("Room : Games"));
    ASSERT_TRUE(two->shows("Earlier lines"));
    EXPECT_TRUE(two->line.view().contains("games line")) << two->line.view().dump();
    EXPECT_FALSE(two->line.view().contains("lobby line")) << two->line.view().dump();
    one->door->settle();
    const std::string screen = one->line.view().dump();
    // First and last position agree while there is one notice on the screen, the one from node 2's
    // first entry. A second one, from its return to Games, would set them apart.
    EXPECT_EQ(screen.find("has just entered"), screen.rfind("has just entered")) << screen;

    // The who list names each caller's room.
    ASSERT_TRUE(one->menu("l"));
    ASSERT_TRUE(one->shows("Press any key to continue"));
    const VirtualTerminal& v = one->line.view();
    EXPECT_TRUE(v.contains(" Room   ")) << v.dump();
    const struct {
        const char* alias;
        const char* room;
    } rows[] = {{"Countess", " Lobby"}, {"Amazing Grace", " Games"}, {"Enigma", " (every)"}};
    for (const auto& r : rows) {
        const std::string row = v.row_text(v.find_row(r.alias));
        // The room is the last column, so the row has to end in it; node 3, which has no rooms, is
        // listed as being in every one.
        EXPECT_TRUE(row.ends_with(r.room)) << r.alias << ": " << row << "\n" << v.dump();
    }
}

// Every test above runs once for each dialect, with the dialect's name as the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Dialects, CallerCommands, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
