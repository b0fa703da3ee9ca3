/*
 * Checks a reader that holds a text file in memory and hands it out line by line, as text or as
 * whole numbers. Opening, from a path or from bytes, fills a TextFile and fixes its rule for line
 * ends; each read then moves on from where the last one stopped. Running out of data is no error
 * and gives empty or zero results, but a malformed number marks the file as failed and stops
 * further reading. The last test covers a separate conversion of a string to a number, which
 * reports bad text only as 0.
 */
#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "runtime/text_file.hpp"

using namespace runtime;

namespace {
// By default a lone LF is ordinary data and stays inside its line. The final line needs no line
// end to be returned.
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

// CR LF counts as one line end. In the mixed text the LF after two ends that line and the CR LF
// behind it makes the empty one, so all three inputs give the same five reads.
TEST(TextFile, AnyLineEndsTakesCrCrLfAndLfAlike) {
    // The same lines written by a DOS program, a Linux program and a mix.
    for (const char* bytes : {"one\r\ntwo\r\n\r\n42\r\nlast", "one\ntwo\n\n42\nlast", "one\rtwo\n\r\n42\r\nlast\n"}) {
        SCOPED_TRACE(bytes);
        TextFile f;
        text_open_bytes(f, bytes, LineEnds::any);
        EXPECT_EQ(text_read_line(f), "one");
        EXPECT_EQ(text_read_line(f), "two");
        EXPECT_EQ(text_read_line(f), "");
        EXPECT_EQ(text_read_number_line(f), 42);
        EXPECT_EQ(text_read_line(f), "last");
        EXPECT_TRUE(text_eof(f));
        EXPECT_FALSE(f.failed());
    }
    TextFile f;
    text_open_bytes(f, "a\n\rb", LineEnds::any);  // LF then CR: two line ends
    EXPECT_EQ(text_read_line(f), "a");
    EXPECT_EQ(text_read_line(f), "");
    EXPECT_EQ(text_read_line(f), "b");
}

TEST(TextFile, AnyLineEndsFromAFile) {
    TempDir dir;
    dir.write("gab.cfg", "GAP\n/var/bbs/node1\n\n\n19200\n");
    TextFile f;
    ASSERT_EQ(text_open(f, dir.file("gab.cfg"), LineEnds::any), 0);
    EXPECT_EQ(text_read_line(f), "GAP");
    EXPECT_EQ(text_read_line(f), "/var/bbs/node1");
    text_skip_lines(f, 2);
    EXPECT_EQ(text_read_number_line(f), 19200);
    // Opening the same TextFile again starts from the first byte, with the new rule for line ends.
    ASSERT_EQ(text_open(f, dir.file("gab.cfg")), 0);  // the strict rule sees one line
    EXPECT_EQ(text_read_line(f), "GAP\n/var/bbs/node1\n\n\n19200\n");
}

// A file over the limit is cut without notice: opening still returns 0 and failed() stays false,
// so only the size of the data hints at it.
TEST(TextFile, ReadingStopsAtTheSizeBound) {
    TempDir dir;
    dir.write("big", std::string(text_file_limit + 100, 'x'));
    TextFile f;
    ASSERT_EQ(text_open(f, dir.file("big")), 0);
    EXPECT_EQ(f.data.size(), text_file_limit);
    EXPECT_FALSE(f.failed());
}

// The fraction is dropped, not rounded: 59.9 gives 59 and -90.5 gives -90. A digit must stand
// before the point but none need follow it, and a hexadecimal number may have no fraction. A bad
// line yields 0 and marks the file as failed.
TEST(TextFile, NumbersWithAFraction) {
    const struct {
        const char* line;
        std::int32_t value;
        bool error;
    } cases[] = {
        {"3540.00", 3540, false}, {"  59.9", 59, false}, {"90.", 90, false},
        {"-90.5", -90, false},    {"3600", 3600, false}, {".5", 0, true},
        {"1.2.3", 0, true},       {"1.x", 0, true},      {"$1F.0", 0, true},
    };
    for (const auto& c : cases) {
        TextFile f;
        text_open_bytes(f, std::string(c.line) + "\r\n");
        EXPECT_EQ(text_read_number_line(f, NumberForm::fraction), c.value) << c.line;
        EXPECT_EQ(f.failed(), c.error) << c.line;
        text_open_bytes(f, std::string(c.line) + "\r\n");
        text_read_number_line(f);
        EXPECT_EQ(f.failed(), std::string_view(c.line) != "3600") << c.line << ": whole numbers only by default";
    }
}

// The byte 1Ah ends the line it stands in as well as the file, so b is still returned but c is
// never reached.
TEST(TextFile, EofMarkEndsTheFile) {
    TextFile f;
    text_open_bytes(f, "a\r\nb\x1a\r\nc\r\n");
    EXPECT_EQ(text_read_line(f), "a");
    EXPECT_EQ(text_read_line(f), "b");
    EXPECT_EQ(text_read_line(f), "");
    EXPECT_TRUE(text_eof(f));
}

// The 45 bytes beyond the limit are thrown away, not returned as a line of their own, so the next
// read is in step with the file.
TEST(TextFile, TextItemsKeep255BytesAndSkipTheRest) {
    TextFile f;
    text_open_bytes(f, std::string(300, 'x') + "\r\nnext\r\n");
    EXPECT_EQ(text_read_line(f), std::string(255, 'x'));
    EXPECT_EQ(text_read_line(f), "next");
}

// Leading blanks are skipped, the number ends at the next blank, and the rest of its line is
// dropped. Since empty lines are passed over, an empty numeric field takes its value from a later
// line, as the 8 does here.
TEST(TextFile, NumericItems) {
    TextFile f;
    text_open_bytes(f, "  19200 trailing\r\n\r\n\r\n 8\r\n$FF\r\n-12\r\n");
    EXPECT_EQ(text_read_number_line(f), 19200);
    EXPECT_EQ(text_read_number_line(f), 8);  // empty lines are passed over
    EXPECT_EQ(text_read_number_line(f), 255);
    EXPECT_EQ(text_read_number_line(f), -12);
    EXPECT_FALSE(f.failed());
}

TEST(TextFile, NumericItemsTakeAtMost32Bytes) {
    // Leading zeros make the 33rd byte the one that would change the value.
    TextFile f;
    text_open_bytes(f, std::string(31, '0') + "7\r\n" + std::string(32, '0') + "7\r\n5\r\n");
    EXPECT_EQ(text_read_number_line(f), 7);
    EXPECT_EQ(text_read_number_line(f), 0);  // the cut run is the number; the rest of its line is passed over
    EXPECT_EQ(text_read_number_line(f), 5);
    EXPECT_FALSE(f.failed());
}

// After the bad abc neither the 5 nor the text line is read any more. A caller can therefore read
// a run of fields and test failed() once at the end.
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

// Stricter than reading from a file: leading blanks are allowed, but anything after the digits,
// even one blank, gives 0, and so does a value out of range. A result of 0 thus does not tell a
// real zero from bad text. Hexadecimal fills all 32 bits, so $FFFFFFFF is -1.
TEST(ValueOf, ConversionByValue) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"100", 100},      {"  42", 42},
        {"-1", -1},        {"$10", 16},
        {"", 0},           {"12 ", 0},
        {"12x", 0},        {"x", 0},
        {"+7", 7},         {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1}, {"$", 0},
        {"- 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(value_of(c.text), c.value) << '"' << c.text << '"';
}
}  // namespace
