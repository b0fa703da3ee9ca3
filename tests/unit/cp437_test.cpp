/*
 * Checks the CP437 table in both directions and the UTF-8 encoder that turns code points into
 * bytes. Going from byte to code point and back must return the same byte, except for byte 0,
 * which is shown as a blank. The reverse direction accepts more than the table yields: ASCII
 * controls and some look-alike letters also find a byte, and a code point without a glyph gives
 * nullopt.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::append_utf8;
using platform::cp437_to_unicode;
using platform::unicode_to_cp437;

TEST(Cp437Table, EveryByteHasAPrintableGlyphThatMapsBack) {
    std::set<char32_t> seen;
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        const char32_t u = cp437_to_unicode(b);
        // A control code reaching the terminal would act instead of show.
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << "byte " << i;
        // Byte 0 shares the blank with byte 0x20, so it skips both checks below: the reverse of a
        // blank is 0x20, not 0.
        if (b == 0) {
            EXPECT_EQ(u, U' ');
            continue;
        }
        EXPECT_TRUE(seen.insert(u).second) << "glyph shared, byte " << i;
        EXPECT_EQ(unicode_to_cp437(u), b) << "byte " << i;
    }
}

TEST(Cp437Table, KnownGlyphs) {
    const struct {
        std::uint8_t b;
        char32_t u;
    } cases[] = {
        {0x01, U'☺'}, {0x03, U'♥'}, {0x0F, U'☼'}, {0x10, U'►'}, {0x14, U'¶'},      {0x15, U'§'}, {0x1C, U'∟'},
        {0x1F, U'▼'}, {' ', U' '},  {'A', U'A'},  {'~', U'~'},  {0x7F, U'⌂'},      {0x80, U'Ç'}, {0x82, U'é'},
        {0x9E, U'₧'}, {0xA8, U'¿'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'},      {0xC4, U'─'}, {0xC5, U'┼'},
        {0xC9, U'╔'}, {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'},      {0xDF, U'▀'}, {0xE1, U'ß'},
        {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.b), c.u) << "byte " << int(c.b);
}

TEST(Cp437Reverse, AsciiAndControlsMapToThemselves) {
    // Controls have two ways in: U+0001 gives byte 0x01, and so does the smiling face that byte
    // 0x01 is displayed as.
    for (char32_t u = 0; u < 0x80; ++u) EXPECT_EQ(unicode_to_cp437(u), static_cast<std::uint8_t>(u));
}

TEST(Cp437Reverse, CodePointsWithoutGlyph) {
    for (const char32_t u : {0x80u, 0x9Fu, 0xA4u, 0x20ACu, 0x2501u, 0x4E2Du, 0xFFFDu, 0x1F600u, 0x10FFFFu})
        EXPECT_EQ(unicode_to_cp437(u), std::nullopt) << std::hex << static_cast<unsigned>(u);
}

TEST(Cp437Reverse, AlternativeCodePointsForTheSameGlyph) {
    // The table gives 0xE1 as sharp s and 0xE6 as the micro sign, so Greek beta and mu can be
    // reached only in this direction. Both the Greek omega and the ohm sign U+2126 lead to 0xEA.
    EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
    EXPECT_EQ(unicode_to_cp437(U'μ'), 0xE6);
    EXPECT_EQ(unicode_to_cp437(U'Ω'), 0xEA);
    EXPECT_EQ(unicode_to_cp437(U'\u2126'), 0xEA);
}

TEST(Cp437Utf8, Encoding) {
    // The rows sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000. For a two-byte case, 0xE9 splits into 00011 and 101001, which gives C3 A9.
    const struct {
        char32_t u;
        // A std::string and not a C string, because the first case is a single zero byte that must
        // count towards the length.
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {U'é', "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {U'─', "\xE2\x94\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {U'😀', "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // lone surrogate: replacement character
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty string shows that the bytes are appended and the existing text
        // is kept.
        std::string out = "x";
        append_utf8(out, c.u);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.u);
    }
}

}  // namespace
