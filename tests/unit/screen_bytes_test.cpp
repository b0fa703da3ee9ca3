// The exact bytes a remote caller with ANSI receives for the main menu and
// a page of the who-is-online list: colour sequences, text and line ends,
// including the sequences that repeat the colour already set.
#include <gtest/gtest.h>

#include <string>

#include "app/alias_menu.hpp"
#include "app/logo.hpp"
#include "app/online_lists.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

const std::string white = "\x1b[0;1;37;40m";
const std::string grey = "\x1b[0;37;40m";
const std::string dark = "\x1b[0;1;30;40m";
const std::string yellow = "\x1b[0;1;33;40m";
const std::string clear = "\x1b[2J\x1b[H";

// A line end: CR LF in light grey, then the colour of the line again.
std::string eol(const std::string& colour) { return grey + "\r\n" + colour; }
std::string rule(std::size_t width) { return std::string(width, '\xC4'); }

// The same bytes whether the line takes one byte at a time or a screen's
// worth at once (where writes go in runs).
class ScreenBytes : public ChatFixture, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        line.room_when_empty = GetParam();
        go_remote();
    }
};

INSTANTIATE_TEST_SUITE_P(LineRoom, ScreenBytes, ::testing::Values(std::size_t{1}, std::size_t{8192}));

TEST_P(ScreenBytes, MainMenu) {
    session_state.alias = "Ann";
    caller_info.node_number = 2;
    caller_info.minutes_allowed = 55;
    std::string sent;
    fake_clock.at(1000, [&] {
        sent = line.sent;
        type_keys("q");
    });
    EXPECT_EQ(ending_of([] { main_menu(); }), 0);

    const std::string indent(21, ' ');
    auto choice = [](char key, const std::string& label) {
        return white + " [" + grey + key + white + "] " + white + label;
    };
    // clang-format off
    const std::string expected =
        clear + white + rule(70) + eol(white) +
        white + indent + std::string(logo_rows[0]) + eol(white) +
        grey + indent + std::string(logo_rows[1]) + eol(grey) +
        dark + indent + std::string(logo_rows[2]) + eol(dark) +
        white + rule(70) + eol(white) +
        white + " Username : " + grey + "Ann" + dark + " ......" + white + " Node #" + grey + "2" + eol(grey) +
        white + rule(70) + eol(white) +
        " " + eol(white) +
        choice('1', "Change Username   ") + choice('2', "Who is On-Line (All Users on Gabblery) ") + eol(white) +
        choice('3', "Enter Chat-Mode") + eol(white) +
        eol(white) +
        choice('Q', "Quit/Exit Gabblery") + eol(white) +
        eol(white) +
        white + rule(70) + eol(white) +
        " " + eol(white) +
        grey + " " + white + "55" + grey + " Mins Remaining, Please enter your choice ? ";
    // clang-format on
    EXPECT_EQ(sent, expected);
}

TEST_P(ScreenBytes, WhoIsOnlinePage) {
    door_config.highest_node = 3;
    online(1, "Ann", "Cape Town", "14400");
    online(3, "Cy", "", "0");
    type_keys(" ");
    list_all_users();

    const std::string heading = white + "\xB3" + yellow + " Node #" + white + " \xB3" + yellow +
                                "   Name of User On-line    " + white + "\xB3" + yellow +
                                "   Location of User on-line" + white + "  \xB3 " + yellow + " Speed  " + white +
                                "\xB3" + eol(white);
    // clang-format off
    const std::string expected =
        clear + white + " List of ALL users logged onto Gabblery : " + eol(white) +
        white + rule(42) + eol(white) +
        white + eol(white) +
        white + "\xDA" + rule(8) + "\xC2" + rule(27) + "\xC2" + rule(29) + "\xC2" + rule(9) + "\xBF" + eol(white) +
        heading +
        white + "\xD4" + std::string(8, '\xCD') + "\xCF" + std::string(27, '\xCD') + "\xCF" +
            std::string(29, '\xCD') + "\xCF" + std::string(9, '\xCD') + "\xBE" + eol(white) +
        "  1 ...... Ann ....................... Cape Town ................... 14400" + eol(white) +
        "  3 ...... Cy ........................ Local Logon ................. Local" + eol(white) +
        eol(white) +
        white + " \xC4 " + yellow + "End of list " + white + "\xC4 Press any key to continue \xC4 ";
    // clang-format on
    EXPECT_EQ(line.sent, expected);
}

}  // namespace
