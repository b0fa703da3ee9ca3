// The pure output of `gabblery who`: JSON strings and the table, with what
// a hostile presence file can put into an alias or a location.
#include <gtest/gtest.h>

#include <string>

#include "app/sysop_commands.hpp"

namespace {

using app::WhoEntry;

TEST(WhoOutput, JsonStringsEscapeQuotesBackslashesAndEveryControlByte) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\BBS", "\"C:\\\\BBS\""},
        {"\x1b[2J\x07\r\n\t", "\"\\u001b[2J\\u0007\\u000d\\u000a\\u0009\""},
        {std::string("nul\0del\x7f", 8), "\"nul\\u0000del\\u007f\""},
        {"Caf\xc3\xa9 \xe2\x96\xa0", "\"Caf\xc3\xa9 \xe2\x96\xa0\""},  // UTF-8 stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(app::json_string(c.in), c.out) << c.in;
}

TEST(WhoOutput, UnknownsAreNullAndCp437BecomesUtf8) {
    // An in_chat or idle value of -1 stands for unknown: null in the JSON, a question mark in the
    // table.
    const std::vector<WhoEntry> entries = {
        {3, "Zed", "Cape Town", 1, 4},
        {12, "\x1b[31mRed\xfe", "\"Q\"", -1, -1},
    };
    EXPECT_EQ(app::who_json(entries),
              "{\"nodes\":[{\"node\":3,\"alias\":\"Zed\",\"location\":\"Cape Town\",\"in_chat\":true,"
              "\"idle_minutes\":4},{\"node\":12,\"alias\":\".[31mRed\xe2\x96\xa0\",\"location\":\"\\\"Q\\\"\","
              "\"in_chat\":null,\"idle_minutes\":null}]}\n");
    // The ESC in the second alias has become a dot, and the byte FEh a block of three UTF-8 bytes
    // that is padded as one column, so the later columns stay in line.
    EXPECT_EQ(app::who_table(entries), "Node  Alias                     Chat  Idle  Location\n"
                                       "   3  Zed                       yes      4  Cape Town\n"
                                       "  12  .[31mRed\xe2\x96\xa0                 ?        ?  \"Q\"\n");
    EXPECT_EQ(app::who_table({}), "Nobody is on-line.\n");
}

}  // namespace
