// Chat with lines that arrive while the caller types, mentions and sender
// colours, on the real door in both dialects: a sender on node 1 (a copy
// without option lines) and a typist on node 2 with them. The typist's
// unfinished line is taken off, the arriving line written where it was and
// the line drawn again below it, on the caller's screen as on the sysop's.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chat_nodes.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {

const std::string chat_prompt = "Type Message, ENTER to abort";
const std::string all_options = "live_input = yes\r\nmentions = yes\r\nsender_colours = yes\r\n";
// The door's "\xC0> " and "\xC0 " as the caller's terminal shows them.
const std::string typed_lead = "\u2514> ";
const std::string shown_lead = "\u2514 ";

int rows_holding(const VirtualTerminal& vt, std::string_view text) {
    int n = 0;
    for (int row = 1; row <= vt.rows(); ++row) n += vt.row_text(row).find(text) != std::string::npos;
    return n;
}

// The rows one after another, blanks kept, as the text of a wrapped line runs.
std::string screen_text(const VirtualTerminal& vt) {
    std::string out;
    for (int row = 1; row <= vt.rows(); ++row) out += vt.row_text(row, false);
    return out;
}

std::size_t count_of(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The rows a typed line takes, "\xC0> " first, 80 columns each.
std::vector<std::string> typed_rows(const std::string& text) {
    const std::string all = "\x01\x01\x01" + text;  // three columns for the lead
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < all.size(); at += 80) rows.push_back(all.substr(at, 80));
    rows.front() = typed_lead + rows.front().substr(3);
    // As row_text gives them, without trailing blanks.
    for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

struct LiveChat : testing::TestWithParam<Dialect> {
    WiredDoor sender{Wiring::stdio, true, {}, 1, {}, Dialect::xterm};
    WiredDoor typist{Wiring::tty, true, {}, 2, sender.site.node_dir, GetParam(), all_options};

    void SetUp() override {
        ASSERT_TRUE(sender.to_chat_mode());
        ASSERT_TRUE(typist.to_chat_mode());
    }
    // A line from the sender, seen whole on the typist's screens.
    void line_arrives(const std::string& text) {
        sender.caller.send(text.substr(0, 1));
        ASSERT_TRUE(sender.both_show(chat_prompt));
        sender.caller.send(text.substr(1) + "\r");
        ASSERT_TRUE(typist.both_show(text));
    }
    // The typist's line is drawn whole below the arriving line, once, with
    // the cursor after its last character, on both screens.
    void expect_redrawn_below(const std::string& arrived, const std::string& typed) {
        const VirtualTerminal& v = typist.caller.view();
        const int arrived_row = v.find_row(shown_lead + arrived);
        ASSERT_GT(arrived_row, 0) << v.dump();
        const int header = arrived_row + 1;
        EXPECT_NE(v.row_text(header).find(chat_prompt), std::string::npos) << v.dump();
        const std::vector<std::string> rows = typed_rows(typed);
        int copies = 0;
        for (int row = 1; row <= v.rows(); ++row) copies += v.row_text(row) == rows.front();
        EXPECT_EQ(copies, 1) << "the unfinished line stayed\n" << v.dump();
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(v.row_text(header + 1 + static_cast<int>(i)), rows[i]) << v.dump();
        const std::size_t used = 3 + typed.size();
        EXPECT_EQ(v.cursor().row, header + 1 + static_cast<int>(used / 80)) << v.dump();
        EXPECT_EQ(v.cursor().col, static_cast<int>(used % 80) + 1) << v.dump();
        EXPECT_TRUE(same_rows(typist.sysop, v));
        EXPECT_EQ(typist.sysop.cursor().row, v.cursor().row);
        EXPECT_EQ(typist.sysop.cursor().col, v.cursor().col);
    }
};

TEST_P(LiveChat, ALineArrivesWhileTheCallerTypesAndTheLineGoesOnWhereItWas) {
    const std::string long_text = [] {
        std::string s;
        for (int i = 0; s.size() < 255; ++i) s += static_cast<char>('a' + i % 26);
        return s.substr(0, 255);
    }();
    struct Case {
        const char* name;
        std::string keys;  // typed before the line arrives
        std::string kept;  // what the line holds then
        std::string more;  // typed after it, before Enter
        std::string sent;  // what the sender receives
    };
    const Case cases[] = {
        {"a short line", "hel", "hel", "lo", "hello"},
        {"a line wrapped over two rows", std::string(100, 'w'), std::string(100, 'w'), "!",
         std::string(100, 'w') + "!"},
        {"a line at 255 characters", long_text + "xyz", long_text, "", long_text},
        {"Backspace over the first key", "a\x7f", "", "b", "b"},
    };
    int arrival = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typist.caller.send(c.keys.substr(0, 1));
        ASSERT_TRUE(typist.both_show(chat_prompt));
        typist.caller.send(c.keys.substr(1));
        typist.door->settle();
        const std::string arrived = "news " + std::to_string(++arrival);
        ASSERT_NO_FATAL_FAILURE(line_arrives(arrived));
        typist.door->settle();
        ASSERT_NO_FATAL_FAILURE(expect_redrawn_below(arrived, c.kept));
        typist.caller.send(c.more + "\r");
        // The sent line whole, and nothing after it on its last row.
        const std::string shown = shown_lead + c.sent + std::string(80 - (2 + c.sent.size()) % 80, ' ');
        ASSERT_TRUE(sender.door->wait_for([&] {
            return screen_text(sender.caller.view()).find(shown) != std::string::npos;
        })) << sender.caller.view().dump();
        // The prompt is off the typist's screen once Enter ends the line.
        typist.door->settle();
        EXPECT_EQ(rows_holding(typist.caller.view(), chat_prompt), 1) << typist.caller.view().dump();
        // Clear both screens for the next case: a fresh line each time.
        for (WiredDoor* d : {&sender, &typist}) {
            d->caller.send("/?");
            ASSERT_TRUE(d->both_show("Forced Pause"));
            d->caller.send(" ");
            ASSERT_TRUE(d->both_show("You have entered Chat Mode"));
        }
    }
}

TEST_P(LiveChat, AFullLineRingsInsteadOfEchoingAndSendsItsCharacters) {
    const std::size_t before = typist.caller.wire().size();
    typist.caller.send("%");
    ASSERT_TRUE(typist.both_show(chat_prompt));
    typist.caller.send(std::string(299, '%'));
    typist.door->settle();
    EXPECT_EQ(count_of(typist.caller.view().dump(), "%"), 255u) << typist.caller.view().dump();
    EXPECT_EQ(count_of(typist.caller.wire().substr(before), "\a"), 1u);
    typist.caller.send("\r");
    ASSERT_TRUE(sender.door->wait_for([&] { return sender.caller.view().contains(std::string(70, '%')); }));
    sender.door->settle();
    EXPECT_EQ(count_of(sender.caller.view().dump(), "%"), 255u) << sender.caller.view().dump();
}

TEST_P(LiveChat, OneCharacterIsALineAndNoneIsNot) {
    typist.caller.send("q\b\r");
    typist.door->settle();
    sender.door->settle();
    EXPECT_FALSE(sender.caller.view().contains("Remote, Far Away.")) << sender.caller.view().dump();
    for (const auto& e : std::filesystem::directory_iterator(sender.site.node_dir))
        EXPECT_NE(e.path().filename().string().rfind("Msg1.", 0), 0u) << e.path();
    typist.caller.send("x\r");
    ASSERT_TRUE(sender.both_show(shown_lead + "x"));
    EXPECT_EQ(sender.caller.view().row_text(sender.caller.view().find_row(shown_lead + "x")), shown_lead + "x");
    // Keys go on as before: a slash still opens the menu.
    typist.caller.send("/");
    EXPECT_TRUE(typist.both_show("Choice >"));
}

// At the foot of the scrolling area, where the text row fills to column 80
// and the next row is one the screen scrolls in, and back over that wrap.
TEST_P(LiveChat, AFullRowAtTheFootOfTheScreenIsRedrawnAndErasedAlike) {
    for (int i = 0; i < 12; ++i) {
        typist.caller.send("own line " + std::to_string(i) + "\r");
        ASSERT_TRUE(sender.both_show("own line " + std::to_string(i)));
    }
    const std::string full(77, 'z');
    typist.caller.send(full);
    ASSERT_TRUE(typist.both_show(typed_lead + full));
    typist.door->settle();
    EXPECT_TRUE(same_rows(typist.sysop, typist.caller.view()));
    ASSERT_NO_FATAL_FAILURE(line_arrives("news at the foot"));
    typist.door->settle();
    ASSERT_NO_FATAL_FAILURE(expect_redrawn_below("news at the foot", full));
    EXPECT_EQ(typist.caller.view().cursor().row, 23);
    // Two Backspaces: the first takes the character in column 80 of the row above.
    typist.caller.send("\x7f\x7f");
    typist.door->settle();
    const VirtualTerminal& v = typist.caller.view();
    EXPECT_EQ(v.row_text(22), typed_lead + std::string(75, 'z')) << v.dump();
    EXPECT_EQ(v.row_text(23), "") << v.dump();
    EXPECT_EQ(v.cursor().row, 22);
    EXPECT_EQ(v.cursor().col, 79);
    EXPECT_TRUE(same_rows(typist.sysop, v));
    typist.caller.send("!?\r");
    ASSERT_TRUE(sender.both_show(std::string(75, 'z') + "!?"));
}

TEST_P(LiveChat, TheMenuHoldsArrivingLinesUntilItEnds) {
    typist.caller.send("/");
    ASSERT_TRUE(typist.both_show("Choice >"));
    sender.caller.send("h");
    ASSERT_TRUE(sender.both_show(chat_prompt));
    sender.caller.send("eld line\r");
    sender.door->settle();
    typist.door->settle(500);
    EXPECT_FALSE(typist.caller.view().contains("held line")) << typist.caller.view().dump();
    typist.caller.send("x");  // no choice: the menu ends
    EXPECT_TRUE(typist.both_show(shown_lead + "held line"));
}

// A caller whose name and place make the prompt's first row exactly 80
// columns (25 + ", " + 20 + "." and the 32 of " [Type ...] "), typing at
// the foot of the screen.
TEST_P(LiveChat, AFirstRowOfEightyColumnsAtTheFootIsRedrawnAlike) {
    DoorSite site;
    VirtualTerminal console;
    CallerSide caller(CallerSide::Kind::socket, false, GetParam());
    std::vector<std::string> door_sys = door_sys_lines("COM1:", "38400", 3, "Long Named Caller");
    door_sys[10] = std::string(20, 'P');
    door_sys[14] = "100";
    door_sys[19] = "GR";
    door_sys[35] = std::string(25, 'N');
    write_file(site.drop_dir / "DOOR.SYS", crlf_lines(door_sys));
    DoorConfig config = site.default_config();
    config.node_dir = sender.site.node_dir.string() + "/";
    config.option_lines = all_options;
    site.write_config(config);
    LineDoorOptions o;
    o.args = {site.config.string()};
    o.cwd = site.dir.path;
    o.console = &console;
    o.env = {{"GABBLERY_COM1", "stdio"}};
    o.stdio = caller.door_fd();
    LineDoor door(o, {&caller});
    caller.release_door_end();
    const auto shows = [&](const std::string& text) {
        return door.wait_for([&] { return caller.view().contains(text) && console.contains(text); });
    };
    ASSERT_TRUE(shows(std::string(question)));
    caller.send("y");
    ASSERT_TRUE(shows("Please select your username"));
    caller.send("2");
    ASSERT_TRUE(shows("Please enter your choice ?"));
    caller.send("3");
    ASSERT_TRUE(shows("You have entered Chat Mode"));
    for (int i = 0; i < 8; ++i) {
        caller.send("own line " + std::to_string(i) + "\r");
        ASSERT_TRUE(sender.both_show("own line " + std::to_string(i)));
    }
    caller.send("abc");
    ASSERT_TRUE(shows(typed_lead + "abc"));
    door.settle();
    ASSERT_NO_FATAL_FAILURE(line_arrives("news for the long name"));
    ASSERT_TRUE(shows("news for the long name"));
    door.settle();
    const VirtualTerminal& v = caller.view();
    const int arrived = v.find_row(shown_lead + "news for the long name");
    ASSERT_GT(arrived, 0) << v.dump();
    EXPECT_EQ(v.row_text(arrived + 1), std::string(25, 'N') + ", " + std::string(20, 'P') + ". [" + chat_prompt + "]")
        << v.dump();
    EXPECT_EQ(v.row_text(arrived + 2), "") << v.dump();
    EXPECT_EQ(v.row_text(arrived + 3), typed_lead + "abc") << v.dump();
    EXPECT_EQ(v.cursor().row, 23) << v.dump();
    EXPECT_EQ(v.cursor().row, arrived + 3) << v.dump();
    EXPECT_TRUE(same_rows(console, v));
}

// The inactivity warning comes to a caller who stopped in the middle of a
// line as an arriving line does: above the line, which is drawn again.
TEST_P(LiveChat, TheIdleWarningComesAboveTheLineBeingTyped) {
    WiredDoor idler{Wiring::stdio,        true,       {{"GABBLERY_TEST_IDLE_SECONDS", "4"}}, 3,
                    sender.site.node_dir, GetParam(), all_options + "idle_minutes = 1\r\n"};
    ASSERT_TRUE(idler.to_chat_mode());
    idler.caller.send("abc");
    ASSERT_TRUE(idler.both_show(typed_lead + "abc"));
    ASSERT_TRUE(idler.both_show("No key for a while"));
    idler.door->settle();
    const VirtualTerminal& v = idler.caller.view();
    const int warning = v.find_row("No key for a while");
    EXPECT_NE(v.row_text(warning + 1).find(chat_prompt), std::string::npos) << v.dump();
    EXPECT_EQ(v.row_text(warning + 2), typed_lead + "abc") << v.dump();
    EXPECT_EQ(v.row_text(warning - 1), "") << "the line stayed above the warning\n" << v.dump();
    EXPECT_EQ(v.cursor().row, warning + 2);
    EXPECT_EQ(v.cursor().col, 7);
    EXPECT_TRUE(same_rows(idler.sysop, v));
    idler.caller.send("d\r");
    EXPECT_TRUE(sender.both_show(shown_lead + "abcd"));
}

// An action line from another node comes above the line being typed too.
TEST_P(LiveChat, AnActionLineComesAboveTheLineBeingTyped) {
    WiredDoor actor{Wiring::stdio, true, {}, 3, sender.site.node_dir, GetParam(), all_options + "emotes = yes\r\n"};
    ASSERT_TRUE(actor.to_chat_mode());
    actor.caller.send("abc");
    ASSERT_TRUE(actor.both_show(typed_lead + "abc"));
    sender.caller.send("*");
    ASSERT_TRUE(sender.both_show(chat_prompt));
    sender.caller.send(" Remote waves\r");
    ASSERT_TRUE(actor.both_show("* Remote waves"));
    actor.door->settle();
    const VirtualTerminal& v = actor.caller.view();
    const int action = v.find_row("* Remote waves");
    EXPECT_EQ(v.row_text(action), "* Remote waves") << v.dump();
    EXPECT_NE(v.row_text(action + 1).find(chat_prompt), std::string::npos) << v.dump();
    EXPECT_EQ(v.row_text(action + 2), typed_lead + "abc") << v.dump();
    EXPECT_EQ(v.cursor().row, action + 2);
    EXPECT_EQ(v.cursor().col, 7);
    EXPECT_TRUE(same_rows(actor.sysop, v));
}

TEST_P(LiveChat, ABurstOfLinesIsOneRedraw) {
    typist.caller.send("typing");
    ASSERT_TRUE(typist.both_show(typed_lead + "typing"));
    const std::size_t before = typist.caller.wire().size();
    // Three messages in the typist's slots at once, as from a copy that
    // cannot ring: the next look at the directory finds them together.
    const std::filesystem::path nodes = sender.site.node_dir;
    for (int slot = 1; slot <= 3; ++slot) {
        const auto hidden = nodes / (".burst" + std::to_string(slot));
        write_file(hidden, "Far Sender\r\nElsewhere\r\nburst line " + std::to_string(slot) + "\r\n");
        std::filesystem::rename(hidden, nodes / ("Msg2." + std::to_string(slot)));
    }
    ASSERT_TRUE(typist.door->wait_for([&] { return typist.caller.view().contains("burst line 3"); }, 15000));
    typist.door->settle();
    const std::string sent = typist.caller.wire().substr(before);
    EXPECT_EQ(count_of(sent, chat_prompt), 1u);
    // The two rows of the line erased from the cursor up, before anything else.
    EXPECT_EQ(sent.substr(0, 10), "\r\x1b[K\x1b[A\x1b[K");
    ASSERT_NO_FATAL_FAILURE(expect_redrawn_below("burst line 3", "typing"));
}

TEST_P(LiveChat, ALineNamingTheCallerRingsOnceAndStandsOut) {
    struct Case {
        std::string text;
        bool mention;
    };
    const Case cases[] = {
        {"hello REMOTE, are you there", true},
        {"remote", true},
        {"so remotely placed", false},
        {"unremote", false},
        {"nothing at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int bells = typist.caller.view().bells();
        ASSERT_NO_FATAL_FAILURE(line_arrives(c.text));
        typist.door->settle();
        const VirtualTerminal& v = typist.caller.view();
        EXPECT_EQ(v.bells() - bells, c.mention ? 1 : 0);
        const int row = v.find_row(shown_lead + c.text);
        ASSERT_GT(row, 0) << v.dump();
        EXPECT_EQ(v.cell(3, row).fg, c.mention ? 12 : 15) << v.dump(true);
        EXPECT_TRUE(same_rows(typist.sysop, v));
    }
}

// Without ANSI the line is ended where it stands, the arriving line follows,
// and the prompt and the text come again below, as a printing terminal
// allows: no escape sequence is sent.
TEST_P(LiveChat, WithoutAnsiTheLineComesAgainBelowTheArrivingOne) {
    WiredDoor plain{Wiring::stdio, false, {}, 3, sender.site.node_dir, GetParam(), all_options};
    ASSERT_TRUE(plain.to_chat_mode());
    plain.caller.send("abc");
    ASSERT_TRUE(plain.both_show(typed_lead + "abc"));
    const std::size_t before = plain.caller.wire().size();
    ASSERT_NO_FATAL_FAILURE(line_arrives("news"));
    ASSERT_TRUE(plain.door->wait_for([&] { return plain.caller.view().contains("news"); }));
    plain.door->settle();
    const std::string sent = plain.caller.wire().substr(before);
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_EQ(sent, "\r\nRemote, Far Away.\r\n\xC0 news\r\nRemote, Far Away. [" + chat_prompt + "] \r\n\xC0> abc");
    const VirtualTerminal& v = plain.caller.view();
    const int header = v.find_row(shown_lead + "news") + 1;
    EXPECT_EQ(v.row_text(header - 3), typed_lead + "abc") << v.dump();
    EXPECT_EQ(v.row_text(header + 1), typed_lead + "abc") << v.dump();
    EXPECT_EQ(v.cursor().row, header + 1);
    EXPECT_EQ(v.cursor().col, 7);
    // The sysop's console, whose screen a form feed clears, shows the same rows.
    const int sysop_header = plain.sysop.find_row(shown_lead + "news") + 1;
    for (int d = -3; d <= 1; ++d) EXPECT_EQ(plain.sysop.row_text(sysop_header + d), v.row_text(header + d));
    plain.caller.send("d\r");
    ASSERT_TRUE(sender.both_show(shown_lead + "abcd"));
}

INSTANTIATE_TEST_SUITE_P(Dialects, LiveChat, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

// A node directory where a copy without option lines (node 1) chats with
// two copies that have them, each caller under an alias of their own.
struct MixedCopies : testing::TestWithParam<Dialect> {
    WiredDoor old_copy{Wiring::stdio, true, {}, 1, {}, GetParam()};
    WiredDoor second{Wiring::tty, true, {}, 2, old_copy.site.node_dir, GetParam(), all_options};
    WiredDoor third{Wiring::stdio, true, {}, 3, old_copy.site.node_dir, GetParam(), all_options};

    static testing::AssertionResult chat_as(WiredDoor& d, const std::string& alias) {
        if (auto r = d.both_show(question); !r) return r;
        d.caller.send("y");
        if (auto r = d.both_show("Please select your username"); !r) return r;
        d.caller.send("3");
        if (auto r = d.both_show("Enter ALIAS : "); !r) return r;
        d.caller.send(alias + "\r");
        if (auto r = d.both_show("Please enter your choice ?"); !r) return r;
        d.caller.send("3");
        return d.both_show("You have entered Chat Mode");
    }
    void SetUp() override {
        ASSERT_TRUE(chat_as(old_copy, "Countess"));
        ASSERT_TRUE(chat_as(second, "Amazing Grace"));
        ASSERT_TRUE(chat_as(third, "Enigma"));
    }
    static void say(WiredDoor& d, const std::string& text) {
        d.caller.send(text.substr(0, 1));
        ASSERT_TRUE(d.both_show("Type Message, ENTER to abort"));
        d.caller.send(text.substr(1) + "\r");
    }
    // The colour of the name in the name row above the line `text`.
    static int name_colour(WiredDoor& d, const std::string& text) {
        EXPECT_TRUE(d.both_show(shown_lead + text));
        const VirtualTerminal& v = d.caller.view();
        const int row = v.find_row(shown_lead + text) - 1;
        EXPECT_TRUE(same_rows(d.sysop, v));
        return row > 0 ? v.cell(1, row).fg : -1;
    }
};

TEST_P(MixedCopies, EachCopyShowsTheLinesOfTheOthersInItsOwnWay) {
    // The colours come from the alias alone, the same on every node and in
    // every build: light green, light magenta, light cyan.
    ASSERT_NO_FATAL_FAILURE(say(old_copy, "from the old copy"));
    EXPECT_EQ(name_colour(second, "from the old copy"), 10);
    EXPECT_EQ(name_colour(third, "from the old copy"), 10);
    ASSERT_NO_FATAL_FAILURE(say(second, "from a new copy"));
    EXPECT_EQ(name_colour(old_copy, "from a new copy"), 14);  // as ever: yellow
    EXPECT_EQ(name_colour(third, "from a new copy"), 13);
    ASSERT_NO_FATAL_FAILURE(say(third, "hi countess and amazing grace"));
    EXPECT_EQ(name_colour(second, "hi countess and amazing grace"), 11);
    EXPECT_EQ(name_colour(old_copy, "hi countess and amazing grace"), 14);
    // A mention rings only where the option is on.
    EXPECT_EQ(second.caller.view().bells(), 1);
    EXPECT_EQ(old_copy.caller.view().bells(), 0);
    EXPECT_EQ(third.caller.view().bells(), 0);
    // The door's own notices keep their yellow, and name nobody.
    const auto hidden = old_copy.site.node_dir / ".notice";
    write_file(hidden, "Automated System\r\nGabblery\r\nEnigma has just entered CHAT Mode ... \r\n");
    std::filesystem::rename(hidden, old_copy.site.node_dir / "Msg3.1");
    EXPECT_EQ(name_colour(third, "Enigma has just entered CHAT Mode ... "), 14);
    EXPECT_EQ(third.caller.view().bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dialects, MixedCopies, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

// Local sessions, whose only screen is the sysop's console: a copy with the
// options (node 2) and one without (node 1).
struct LocalLiveChat : ChatNodes {
    void SetUp() override {
        node_option_lines[1] = all_options;
        ASSERT_NO_FATAL_FAILURE(enter_chat(1));
        ASSERT_NO_FATAL_FAILURE(enter_chat(2));
    }
};

TEST_F(LocalLiveChat, TheConsoleShowsTheLineArriveAboveTheOneBeingTyped) {
    VirtualTerminal& typist = node(2).term;
    typist.send("abc");
    ASSERT_TRUE(node(2).door->wait_for(typist, typed_lead + "abc"));
    const int bells = typist.bells();
    ASSERT_NO_FATAL_FAILURE(say(1, "hi Amazing Grace"));
    ASSERT_TRUE(node(2).door->wait_for(typist, shown_lead + "hi Amazing Grace"));
    node(2).door->settle();
    const int arrived = typist.find_row(shown_lead + "hi Amazing Grace");
    EXPECT_EQ(typist.row_text(arrived - 1), "Countess, Town 1.") << typist.dump();
    EXPECT_EQ(typist.cell(1, arrived - 1).fg, 10) << typist.dump(true);
    EXPECT_EQ(typist.cell(3, arrived).fg, 12) << typist.dump(true);
    EXPECT_EQ(typist.bells() - bells, 1);
    EXPECT_NE(typist.row_text(arrived + 1).find(chat_prompt), std::string::npos) << typist.dump();
    EXPECT_EQ(typist.row_text(arrived + 2), typed_lead + "abc") << typist.dump();
    EXPECT_EQ(rows_holding(typist, chat_prompt), 1) << typist.dump();
    EXPECT_EQ(typist.cursor().row, arrived + 2);
    EXPECT_EQ(typist.cursor().col, 7);
    typist.send("d\r");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, shown_lead + "abcd"));
    EXPECT_EQ(node(1).term.cell(1, node(1).term.find_row(shown_lead + "abcd") - 1).fg, 14) << node(1).term.dump(true);
}

}  // namespace
}  // namespace e2e
