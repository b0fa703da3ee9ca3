#include <gtest/gtest.h>

#include "runtime/text_file.hpp"

namespace {
TEST(TextFile, LinesEndAtCrWithAnOptionalLf) {
    TextFile f;
    text_open_bytes(f, "one\r\ntwo\rthree\nstill three\r\n\r\nlast");
    EXPECT_EQ(text_read_line(f), "one");
    EXPECT_EQ(text_read_line(f), "two");
    EXPECT_EQ(text_read_line(f), "three\nstill three");
    EXPECT_EQ(text_read_line(f), "");
    EXPECT_EQ(text_read_line(f), "last");
    EXPECT_EQ(text_read_line(f), "");  // past the end: empty, no error
    EXPECT_EQ(text_read_number_line(f), 0);
    EXPECT_FALSE(f.failed());
}

TEST(TextFile, EofMarkEndsTheFile) {
    TextFile f;
    text_open_bytes(f, "a\r\nb\x1a\r\nc\r\n");
    EXPECT_EQ(text_read_line(f), "a");
    EXPECT_EQ(text_read_line(f), "b");
    EXPECT_EQ(text_read_line(f), "");
    EXPECT_TRUE(text_eof(f));
}

TEST(TextFile, TextItemsKeep255BytesAndSkipTheRest) {
    TextFile f;
    text_open_bytes(f, std::string(300, 'x') + "\r\nnext\r\n");
    EXPECT_EQ(text_read_line(f), std::string(255, 'x'));
    EXPECT_EQ(text_read_line(f), "next");
}

TEST(TextFile, NumericItems) {
    TextFile f;
    text_open_bytes(f, "  19200 trailing\r\n\r\n\r\n 8\r\n$FF\r\n-12\r\n");
    EXPECT_EQ(text_read_number_line(f), 19200);
    EXPECT_EQ(text_read_number_line(f), 8);  // empty lines are passed over
    EXPECT_EQ(text_read_number_line(f), 255);
    EXPECT_EQ(text_read_number_line(f), -12);
    EXPECT_FALSE(f.failed());
}

TEST(TextFile, BadNumberIsAStickyReadError) {
    TextFile f;
    text_open_bytes(f, "GAP\r\nabc\r\n5\r\nmore\r\n");
    EXPECT_EQ(text_read_line(f), "GAP");
    EXPECT_EQ(text_read_number_line(f), 0);
    EXPECT_TRUE(f.failed());
    EXPECT_EQ(text_read_number_line(f), 0);  // nothing more is consumed
    EXPECT_EQ(text_read_line(f), "");
}

TEST(TextFile, OpenFailureGivesTheErrno) {
    TextFile f;
    EXPECT_EQ(text_open(f, "/nonexistent/dir/file.cfg"), ENOENT);
}

TEST(ValueOf, ConversionByValue) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"100", 100},  {"  42", 42},      {"-1", -1},     {"$10", 16},      {"", 0},
        {"12 ", 0},    {"12x", 0},        {"x", 0},       {"+7", 7},        {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"$", 0}, {"- 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(value_of(c.text), c.value) << '"' << c.text << '"';
}
}  // namespace
