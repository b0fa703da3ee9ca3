// The pure rules of the chat line and the message draw: where a typed line
// stands and how it is erased, which lines name the caller, and the
// senders' colours, which every copy must agree on.
#include <gtest/gtest.h>

#include <string>

#include "app/chat_line_shape.hpp"
#include "app/message_draw.hpp"
#include "runtime/door.hpp"

namespace {

using namespace app;

TEST(ChatLineShape, RowsAboveTheCursorCountEveryWrap) {
    struct Case {
        const char* name;
        ChatLineShape shape;
        int rows_above;
    };
    // The text row holds 77 characters after "\xC0> "; the 77th takes the
    // cursor to the next row at once.
    const Case cases[] = {
        {"nothing typed", {1, 49, 0}, 1},
        {"a short line", {1, 49, 10}, 1},
        {"the text row all but full", {1, 49, 76}, 1},
        {"the text row full: the cursor below it", {1, 49, 77}, 2},
        {"two rows", {1, 49, 100}, 2},
        {"a full chat line", {1, 49, 255}, 4},
        {"a first row of 80 leaves a blank row under it", {1, 80, 0}, 2},
        {"a first row of 79", {1, 79, 0}, 1},
        {"a prompt begun in column 41", {41, 49, 0}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(chat_line_rows_above(c.shape), c.rows_above) << c.name;
}

TEST(ChatLineShape, TheEraseClearsEachRowFromTheCursorUp) {
    EXPECT_EQ(chat_line_erase({1, 49, 3}), "\r\x1b[K\x1b[A\x1b[K");
    EXPECT_EQ(chat_line_erase({1, 49, 100}), "\r\x1b[K\x1b[A\x1b[K\x1b[A\x1b[K");
}

TEST(ChatLineShape, ControlBytesShowAsDots) {
    EXPECT_EQ(chat_line_shown("a\x07\x1b"
                              "b\x7f"),
              "a..b.");
}

TEST(MessageDraw, ALineNamesTheAliasAsWholeWordsInAnyCase) {
    struct Case {
        std::string text;
        std::string alias;
        bool named;
    };
    const Case cases[] = {
        {"hi Enigma", "Enigma", true},
        {"ENIGMA!", "Enigma", true},
        {"enigma, you there?", "Enigma", true},
        {"(enigma)", "Enigma", true},
        {"enigmatic", "Enigma", false},
        {"an enigmas", "Enigma", false},
        {"xenigma", "Enigma", false},
        {"enigma_x", "Enigma", false},
        {"hello amazing grace", "Amazing Grace", true},
        {"amazing  grace", "Amazing Grace", false},
        {"amazing graceful", "Amazing Grace", false},
        {"ask Dr.", "Dr.", true},
        {"ask Dr.Who", "Dr.", true},
        {"ask Dr", "Dr.", false},
        {"nothing", "", false},
        {"a Zo\x89 and", "Zo\x89", true},
        {"Zo\x89\x89", "Zo\x89", false},
        {"Enigm", "Enigma", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_alias(c.text, c.alias), c.named) << c.text << " / " << c.alias;
}

TEST(MessageDraw, ASendersColourIsFixedByTheAliasAlone) {
    using namespace runtime::color;
    // Pinned: copies of other builds on the same node directory must agree.
    struct Case {
        const char* alias;
        std::int16_t colour;
    };
    const Case cases[] = {
        {"Countess", light_green}, {"Amazing Grace", light_magenta}, {"Enigma", light_cyan},
        {"Remote", cyan},          {"Lovelace", light_blue},         {"Turing", yellow},
        {"Grace", green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sender_colour(c.alias), c.colour) << c.alias;
        EXPECT_NE(sender_colour(c.alias), mention_colour()) << c.alias;
    }
    EXPECT_EQ(sender_colour("ENIGMA"), sender_colour("enigma"));
}

}  // namespace
