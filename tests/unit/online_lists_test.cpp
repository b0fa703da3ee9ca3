/*
 * Checks the list of on-line users, from a single formatted row up to whole paged lists as a
 * remote caller gets them. The row tests call presence_row() directly; the fixture tests plant
 * presence files in a temporary node directory, queue keys, run a list and compare the transcript
 * or the screen with the expected text. Keys are queued or scheduled before the list starts,
 * because it waits for one at each pause and at its end line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/online_lists.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

PresenceRecord record(const std::string& alias, const std::string& location, const std::string& speed) {
    PresenceRecord r;
    r.alias = alias;
    r.location = location;
    r.speed = speed;
    return r;
}

TEST(PresenceRow, FieldsStartAtTheirColumnsWhenTheyFit) {
    const std::string row = presence_row(1, record("Zed", "Cape Town", "14400"));
    EXPECT_EQ(row, "  1 ...... Zed ....................... Cape Town ................... 14400");
    // 1-based columns 12, 40 and 70; the dots end at the separators.
    EXPECT_EQ(row.find("Zed"), 11u);
    EXPECT_EQ(row.find("Cape"), 39u);
    EXPECT_EQ(row.find("14400"), 69u);
    EXPECT_EQ(row[9], '.');
    EXPECT_EQ(row[37], '.');
    EXPECT_EQ(row[67], '.');
}

// The alias starts at index 11, so 25 characters end at 35 and leave room for one dot at 37. An
// empty location with speed "0" reads as a local logon, while "00" is shown as it is. In the last
// case 39 characters stand before the location, so 216 of its 255 survive the cut and the speed is
// lost.
TEST(PresenceRow, EdgeCases) {
    const struct {
        const char* name;
        int node;
        PresenceRecord r;
        std::string row;
    } cases[] = {
        {"25-character alias leaves one dot", 12, record(std::string(25, 'A'), "", "0"),
         "  12 ..... " + std::string(25, 'A') + " . Local Logon ................. Local"},
        {"location past column 67 gets no dots", 3, record("Bo", std::string(40, 'L'), "00"),
         "  3 ...... Bo ........................ " + std::string(40, 'L') + "  00"},
        {"control bytes shown as dots", 4,
         record("A\x1b"
                "B",
                "Os\x07lo",
                "96\x0d"
                "00"),
         "  4 ...... A.B ....................... Os.lo ....................... 96.00"},
        {"cut at 255", 5, record("Al", std::string(255, 'x'), "2400"),
         ("  5 ...... Al ........................ " + std::string(255, 'x')).substr(0, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(presence_row(c.node, c.r), c.row) << c.name;
}

class OnlineLists : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        go_remote();
    }
    // Fills nodes 1 to count without a gap. Each gets the location "Town", so Paging can count the
    // rows by that word.
    void users(int count) {
        for (int n = 1; n <= count; ++n) online(n, "User" + std::to_string(n), "Town", "2400");
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t k = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
        return k;
    }
};

// The titles end in a space that the transcript keeps and row_text() drops; the underline of 42
// bytes below all_title counts it. The \xC4 bytes are horizontal rules in code page 437.
const std::string all_title = " List of ALL users logged onto Gabblery : ";
const std::string conference_title = " List of users in this current conference area : ";
const std::string pause_line = " \xC4 Forced Pause \xC4 [Q]uit, Press any other key to continue \xC4 ";
const std::string end_line = " \xC4 End of list \xC4 Press any key to continue \xC4 ";

TEST_F(OnlineLists, HeaderAndRowsOfPageOne) {
    door_config.highest_node = 4;
    online(1, "Ann", "Cape Town", "14400");
    online(3, "Cy", "", "0");
    online(5, "Above", "", "0");  // above the highest node: listed all the same
    // Three rows cause no pause, so one key is enough: it answers the end line.
    type_keys(" ");
    list_all_users();
    const std::vector<std::string> expected = {
        all_title,
        std::string(42, '\xC4'),
        "",
        "\xDA" + std::string(8, '\xC4') + "\xC2" + std::string(27, '\xC4') + "\xC2" + std::string(29, '\xC4') + "\xC2" +
            std::string(9, '\xC4') + "\xBF",
        "\xB3 Node # \xB3   Name of User On-line    \xB3   Location of User on-line  \xB3  Speed  \xB3",
        "\xD4" + std::string(8, '\xCD') + "\xCF" + std::string(27, '\xCD') + "\xCF" + std::string(29, '\xCD') + "\xCF" +
            std::string(9, '\xCD') + "\xBE",
        "  1 ...... Ann ....................... Cape Town ................... 14400",
        "  3 ...... Cy ........................ Local Logon ................. Local",
        "  5 ...... Above ..................... Local Logon ................. Local",
        "",
        end_line,
    };
    EXPECT_EQ(lines_of(transcript()), expected);
    EXPECT_EQ(runs(5), "{0F}\xB3{0E} Node #{0F} \xB3{0E}   Name of User On-line    {0F}\xB3{0E}   Location of User "
                       "on-line{0F}  \xB3 {0E} Speed  {0F}\xB3");
    EXPECT_EQ(screen().at(1, 1).attr, 0x0F);
    EXPECT_EQ(row_text(4).size(), 78u);
    EXPECT_TRUE(platform::console().keys.empty());
}

// The list reads the node directory once and takes every name that is a
// node's presence file in any letter case, in node order; names that only
// look like one are no node.
TEST_F(OnlineLists, FindsEveryNodesPresenceFileByName) {
    door_config.highest_node = 2;
    online(12, "Twelve");
    dir.write("WHOSON.3", "Three\r\n\r\n0\r\n");
    live[3] = std::make_unique<LiveNode>(dir.file("WHOSON.3"));
    // Each decoy differs in its own way: a leading zero, a letter after the number, no number,
    // five digits, another kind of file, and a letter before the name.
    for (const char* decoy : {"Whoson.05", "Whoson.1x", "Whoson.", "Whoson.99999", "Msg1.1", "xWhoson.4"})
        dir.write(decoy, "Decoy\r\n\r\n0\r\n");
    for (int i = 0; i < 2000; ++i) dir.write("unrelated." + std::to_string(i), "");
    type_keys(" ");
    list_all_users();
    const std::vector<std::string> lines = lines_of(transcript());
    // Six heading lines come before the rows, and an empty line and the end line after them. Node
    // 3 has to precede 12, which sorting the names as text would reverse.
    const std::vector<std::string> rows(lines.begin() + 6, lines.end() - 2);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "  3 ...... Three ..................... Local Logon ................. Local",
                        "  12 ..... Twelve .................... Local Logon ................. Local",
                    }));
}

// A page holds 15 rows and the pause comes after the fifteenth, whether or not more follow. So 30
// users give two pauses, three headers and an empty third page, and use three keys: one for each
// pause and one for the end line. Q ends the list with 15 rows shown, no end line and the next key
// unread.
TEST_F(OnlineLists, Paging) {
    const struct {
        const char* name;
        int users;
        std::string keys;
        std::size_t pauses, headers;
        bool end_line;
        std::string keys_left;
    } cases[] = {
        {"15 users: a pause, then an empty page 2", 15, "xy", 1, 2, true, ""},
        {"16 users: row 16 on page 2", 16, "xy", 1, 2, true, ""},
        {"14 users: no pause", 14, "y", 0, 1, true, ""},
        {"Q at the pause ends the list at once", 20, "Qz", 1, 1, false, "z"},
        {"q works as well", 20, "qz", 1, 1, false, "z"},
        {"30 users: pauses after 15 and 30", 30, "abc", 2, 3, true, ""},
    };
    for (const auto& c : cases) {
        // The cases share one directory; without this the 14-user case would still find the files
        // of nodes 15 and 16 from the case before.
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove(e.path());
        door_config.highest_node = 40;
        users(c.users);
        line.sent.clear();
        platform::console().keys.clear();
        type_keys(c.keys);
        list_all_users();
        const std::string t = transcript();
        EXPECT_EQ(count(t, pause_line), c.pauses) << c.name;
        EXPECT_EQ(count(t, all_title), c.headers) << c.name;
        EXPECT_EQ(t.find(end_line) != std::string::npos, c.end_line) << c.name;
        EXPECT_EQ(count(t, " Town "), std::size_t(c.end_line ? c.users : 15)) << c.name;
        std::string left;
        for (auto k : platform::console().keys) left.push_back(static_cast<char>(k));
        EXPECT_EQ(left, c.keys_left) << c.name;
        // Quitting at a pause must not leave the flag set once the list has returned.
        EXPECT_FALSE(session_state.list_aborted) << c.name;
    }
}

TEST_F(OnlineLists, PageTwoHeadings) {
    door_config.highest_node = 16;
    users(16);
    const struct {
        void (*list)();
        std::string title;
        std::uint8_t page2_attr;
        bool names_conference;
    } cases[] = {
        {list_all_users, all_title, 0x0E, false},
        {list_conference_users, conference_title, 0x0F, true},
    };
    for (const auto& c : cases) {
        line.sent.clear();
        std::vector<std::string> page2;
        std::uint8_t attr = 0;
        // This key only answers the pause after row 15. The second key comes from the callback a
        // second later, once it has copied the rows; the list cannot return before that key, so
        // the screen still shows page 2.
        type_keys(" ");
        // The end line's wait: page 2 is on the screen.
        fake_clock.at(fake_clock.now_ms + 1000, [&] {
            for (int r = 1; r <= 7; ++r) page2.push_back(row_text(r));
            attr = screen().at(2, 1).attr;
            type_keys(" ");
        });
        c.list();
        const std::string t = transcript();
        const std::string page1 = t.substr(0, t.find(pause_line));
        EXPECT_EQ(page1.find("Current Conference Area"), std::string::npos);
        ASSERT_GE(page2.size(), 7u);
        EXPECT_EQ(page2[0], c.title.substr(0, c.title.size() - 1));
        EXPECT_EQ(attr, c.page2_attr);
        EXPECT_EQ(page2[3] == " Current Conference Area : General CHAT Area", c.names_conference);
        // The conference list puts its area name in row 4 and so moves the table's top border from
        // row 4 to row 6.
        EXPECT_EQ(page2[c.names_conference ? 5 : 3].substr(0, 1), "\xDA");
    }
}

}  // namespace

namespace {
// With rooms the speed's column names each caller's room: the own one, the
// one a node's room file names (its controls neutralised, cut to the
// column), or "(every)" for a node whose copy has no rooms.
TEST_F(OnlineLists, RoomsStandWhereTheSpeedDoes) {
    door_config.options.rooms = {"Lobby", "Games"};
    online(1, "Ann", "Cape Town", "14400");
    online(2, "Bob", "Oslo", "2400");
    online(3, "Cy", "", "0");
    // dir.write() takes a name within the directory, so the directory's part is cut off the
    // prefix. The text shows as "Ga.mes and": the escape becomes a dot and ten characters are
    // kept.
    dir.write(node_hidden_prefix("2").substr(dir.prefix().size()) + "room", "Ga\x1bmes and more\r\n");
    type_keys(" ");
    list_all_users();
    const std::vector<std::string> rows = lines_of(transcript());
    // The options outlive this test, so the rooms are cleared before ASSERT_GE, which leaves the
    // function on failure.
    door_config.options.rooms.clear();
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[4], "\xB3 Node # \xB3   Name of User On-line    \xB3   Location of User on-line  \xB3  Room   \xB3");
    EXPECT_EQ(rows[6], "  1 ...... Ann ....................... Cape Town ................... Lobby");
    EXPECT_EQ(rows[7], "  2 ...... Bob ....................... Oslo ........................ Ga.mes and");
    EXPECT_EQ(rows[8], "  3 ...... Cy ........................ Local Logon ................. (every)");
}
}  // namespace
