/*
 * Checks how terminal input bytes become key codes, one key per decode_key call. Each expectation
 * pairs an input string with the bytes consumed and the codes produced: none for swallowed input,
 * one for a plain key, or 0 and a scan code for an extended key. A shared table of whole sequences
 * is run complete, with more bytes behind it, and cut short at each length; smaller tables cover
 * input that stays ambiguous until quiet time or the next byte settles it. The stream tests then
 * decode as a caller does, advancing by the used count and asking again with quiet set when the
 * answer is partial.
 */
#include "platform/key_decode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.hpp"

namespace {

using platform::decode_key;
using platform::KeyDecode;
using Status = KeyDecode::Status;
using Codes = std::vector<std::uint8_t>;

// A macro, so that it joins neighbouring literals at compile time. Keeping the escape in a literal
// of its own matters: written as one literal, "\x1ba" would take the 'a' as another hex digit.
#define ESC "\x1b"

// The span owns nothing, so the string must outlive the decode. A temporary passed in the same
// expression as decode_key lasts long enough. Taking the length from size() keeps the one-byte NUL
// key from looking empty.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A count of 0 gives an empty vector, which is how swallowed input compares equal to an expected
// {}.
Codes codes_of(const KeyDecode& k) { return Codes(k.codes, k.codes + k.count); }

// The expected form of an extended key: ext(0x48) is the two codes 0, 0x48.
Codes ext(std::uint8_t scan) { return {0, scan}; }

struct Case {
    std::string in;
    Codes out;  // empty: swallowed
};

// Makes control and high bytes visible in failure messages, since raw escape sequences would act
// on the terminal that prints them.
std::string show(const std::string& s) {
    std::string r;
    // Read as unsigned char so that bytes from 0x80 up stay positive where plain char is signed.
    for (unsigned char c : s) {
        if (c == 0x1b)
            r += "ESC ";
        else if (c < 0x20 || c >= 0x7F)
            r += "\\x" + std::to_string(c) + " ";
        else
            r += static_cast<char>(c);
    }
    return r;
}

// Sequences that terminals send whole; every proper prefix must wait for
// more, and bytes after the key must be left alone.
// clang-format off
const std::vector<Case> complete_keys = {
    // plain bytes
    {"a", {'a'}}, {"Z", {'Z'}}, {"~", {'~'}}, {"\r", {'\r'}}, {"\n", {'\n'}}, {"\t", {'\t'}},
    {std::string(1, '\0'), ext(0x03)}, {"\x01", {0x01}}, {"\x08", {0x08}}, {"\x7f", {0x08}},
    // cursor and editing keys
    {ESC "[A", ext(0x48)}, {ESC "[B", ext(0x50)}, {ESC "[C", ext(0x4D)}, {ESC "[D", ext(0x4B)},
    {ESC "[H", ext(0x47)}, {ESC "[F", ext(0x4F)},
    {ESC "OA", ext(0x48)}, {ESC "OB", ext(0x50)}, {ESC "OC", ext(0x4D)}, {ESC "OD", ext(0x4B)},
    {ESC "OH", ext(0x47)}, {ESC "OF", ext(0x4F)},
    {ESC "[1~", ext(0x47)}, {ESC "[7~", ext(0x47)}, {ESC "[4~", ext(0x4F)}, {ESC "[8~", ext(0x4F)},
    {ESC "[2~", ext(0x52)}, {ESC "[3~", ext(0x53)}, {ESC "[5~", ext(0x49)}, {ESC "[6~", ext(0x51)},
    {ESC "[Z", ext(0x0F)}, {ESC "[1;2Z", ext(0x0F)},
    // function keys
    {ESC "[11~", ext(0x3B)}, {ESC "[12~", ext(0x3C)}, {ESC "[13~", ext(0x3D)}, {ESC "[14~", ext(0x3E)},
    {ESC "[15~", ext(0x3F)}, {ESC "[17~", ext(0x40)}, {ESC "[18~", ext(0x41)}, {ESC "[19~", ext(0x42)},
    {ESC "[20~", ext(0x43)}, {ESC "[21~", ext(0x44)}, {ESC "[23~", ext(0x85)}, {ESC "[24~", ext(0x86)},
    {ESC "OP", ext(0x3B)}, {ESC "OQ", ext(0x3C)}, {ESC "OR", ext(0x3D)}, {ESC "OS", ext(0x3E)},
    {ESC "[[A", ext(0x3B)}, {ESC "[[B", ext(0x3C)}, {ESC "[[C", ext(0x3D)}, {ESC "[[D", ext(0x3E)},
    {ESC "[[E", ext(0x3F)},
    // xterm modifiers: ctrl beats alt beats shift; no own code falls back
    {ESC "[1;5A", ext(0x8D)}, {ESC "[1;5B", ext(0x91)}, {ESC "[1;5C", ext(0x74)}, {ESC "[1;5D", ext(0x73)},
    {ESC "[1;5H", ext(0x77)}, {ESC "[1;5F", ext(0x75)}, {ESC "[5;5~", ext(0x84)}, {ESC "[6;5~", ext(0x76)},
    {ESC "[2;5~", ext(0x92)}, {ESC "[3;5~", ext(0x93)},
    {ESC "[1;3A", ext(0x98)}, {ESC "[1;3B", ext(0xA0)}, {ESC "[1;3C", ext(0x9D)}, {ESC "[1;3D", ext(0x9B)},
    {ESC "[1;3H", ext(0x97)}, {ESC "[1;3F", ext(0x9F)}, {ESC "[5;3~", ext(0x99)}, {ESC "[6;3~", ext(0xA1)},
    {ESC "[2;3~", ext(0xA2)}, {ESC "[3;3~", ext(0xA3)},
    {ESC "[1;2A", ext(0x48)}, {ESC "[2;2~", ext(0x52)},
    {ESC "[1;4B", ext(0xA0)}, {ESC "[1;6A", ext(0x8D)}, {ESC "[1;7H", ext(0x77)}, {ESC "[1;8F", ext(0x75)},
    {ESC "[1;2P", ext(0x54)}, {ESC "[1;5Q", ext(0x5F)}, {ESC "[1;3R", ext(0x6A)}, {ESC "[1;2S", ext(0x57)},
    {ESC "[1;3P", ext(0x68)}, {ESC "[15;2~", ext(0x58)}, {ESC "[17;2~", ext(0x59)}, {ESC "[21;5~", ext(0x67)},
    {ESC "[21;3~", ext(0x71)}, {ESC "[23;2~", ext(0x87)}, {ESC "[24;2~", ext(0x88)}, {ESC "[23;5~", ext(0x89)},
    {ESC "[24;5~", ext(0x8A)}, {ESC "[23;3~", ext(0x8B)}, {ESC "[24;3~", ext(0x8C)},
    {ESC "O5P", ext(0x5E)}, {ESC "O1;2Q", ext(0x55)},
    // rxvt
    {ESC "[5^", ext(0x84)}, {ESC "[11^", ext(0x5E)}, {ESC "[2@", ext(0x92)}, {ESC "[a", ext(0x48)},
    {ESC "Oa", ext(0x8D)}, {ESC "Od", ext(0x73)},
    // application keypad
    {ESC "OM", {'\r'}}, {ESC "Op", {'0'}}, {ESC "Oy", {'9'}}, {ESC "Oj", {'*'}}, {ESC "Ok", {'+'}},
    {ESC "Om", {'-'}}, {ESC "On", {'.'}}, {ESC "Oo", {'/'}},
    // Alt
    {ESC "a", ext(0x1E)}, {ESC "A", ext(0x1E)}, {ESC "q", ext(0x10)}, {ESC "z", ext(0x2C)},
    {ESC "m", ext(0x32)}, {ESC "P", ext(0x19)}, {ESC "1", ext(0x78)}, {ESC "9", ext(0x80)},
    {ESC "0", ext(0x81)}, {ESC "-", ext(0x82)}, {ESC "=", ext(0x83)},
    // UTF-8
    {"\xC3\xA9", {0x82}}, {"\xE2\x94\x80", {0xC4}}, {"\xE2\x96\x88", {0xDB}}, {"\xC3\x9F", {0xE1}},
    {"\xCE\xB2", {0xE1}}, {"\xC2\xA0", {0xFF}},
    {"\xE2\x82\xAC", {}}, {"\xF0\x9F\x98\x80", {}}, {"\xC2\x80", {}},
    // terminal reports and unknown sequences, swallowed whole
    {ESC "[200~", {}}, {ESC "[201~", {}}, {ESC "[I", {}}, {ESC "[O", {}}, {ESC "[<0;10;5M", {}},
    {ESC "[<0;10;5m", {}}, {ESC "[M !!", {}}, {ESC "[M\xff\x80\x1b", {}}, {ESC "[12;40R", {}},
    {ESC "[1;1R", {}}, {ESC "[?1;2c", {}}, {ESC "[27;5;13~", {}}, {ESC "[99~", {}}, {ESC "[E", {}},
    {ESC "[2A", {}}, {ESC "[1 q", {}}, {ESC "[1:5A", {}}, {ESC "OE", {}}, {ESC "[[Z", {}},
};
// clang-format on

TEST(KeyDecodeTable, WholeSequences) {
    for (const Case& c : complete_keys) {
        // A sequence that is already whole must give the same result whether or not the quiet time
        // has passed.
        for (const bool quiet : {false, true}) {
            const KeyDecode k = decode_key(bytes_of(c.in), quiet);
            EXPECT_EQ(k.status, Status::key) << show(c.in);
            // Holds for swallowed entries too: the status is still key and the whole sequence is
            // consumed, so ESC "[200~" gives used 6 with no codes.
            EXPECT_EQ(k.used, c.in.size()) << show(c.in);
            EXPECT_EQ(codes_of(k), c.out) << show(c.in);
        }
    }
}

TEST(KeyDecodeTable, LeavesTheFollowingBytesAlone) {
    for (const Case& c : complete_keys) {
        // One follower is a printable byte that could be taken for part of the sequence, the other
        // starts a sequence of its own. For ESC "[1;5A" used must stay 6 with either behind it.
        for (const std::string& next : {std::string("x"), std::string(ESC "[A")}) {
            const KeyDecode k = decode_key(bytes_of(c.in + next), false);
            EXPECT_EQ(k.used, c.in.size()) << show(c.in + next);
            EXPECT_EQ(codes_of(k), c.out) << show(c.in + next);
        }
    }
}

TEST(KeyDecodeTable, ByteByByteWaitsUntilComplete) {
    for (const Case& c : complete_keys) {
        // Starts at 1 and stops before the full length: ESC "[1;5A" is tried with 1 to 5 bytes,
        // while one-byte keys have no proper prefix and skip the loop.
        for (std::size_t n = 1; n < c.in.size(); ++n) {
            const KeyDecode k = decode_key(bytes_of(c.in.substr(0, n)), false);
            EXPECT_EQ(k.status, Status::partial) << show(c.in) << " after " << n;
            // A partial answer consumes nothing, so the caller can offer the same bytes again with
            // more added.
            EXPECT_EQ(k.used, 0u);
        }
    }
}

// Input known to be complete (the ESC quiet time passed).
TEST(KeyDecodeQuiet, IncompleteSequencesResolve) {
    // The used count shows what is left for later calls. ESC "[1;5" gives up just the ESC, so its
    // other four bytes are still to be decoded, while a cut UTF-8 character such as "\xE2\x94" is
    // consumed whole and yields no code.
    const struct {
        std::string in;
        std::size_t used;
        Codes out;
    } cases[] = {
        {ESC, 1, {0x1B}},        {ESC "[", 1, {0x1B}},  // the '[' then arrives as a key of its own
        {ESC "[1;5", 1, {0x1B}}, {ESC "[[", 1, {0x1B}}, {ESC "O", 2, ext(0x18)},  // nothing followed: that was Alt-O
        {ESC "O1;", 1, {0x1B}},  {ESC "[M!", 4, {}},                              // a cut mouse report goes, whole
        {"\xC3", 1, {}},         {"\xE2\x94", 2, {}},   {"\xF0\x9F\x98", 3, {}},
    };
    for (const auto& c : cases) {
        // The same bytes are decoded without quiet first, to show that the quiet flag alone turns
        // waiting into a key.
        const KeyDecode waiting = decode_key(bytes_of(c.in), false);
        EXPECT_EQ(waiting.status, Status::partial) << show(c.in);
        const KeyDecode k = decode_key(bytes_of(c.in), true);
        EXPECT_EQ(k.status, Status::key) << show(c.in);
        EXPECT_EQ(k.used, c.used) << show(c.in);
        EXPECT_EQ(codes_of(k), c.out) << show(c.in);
    }
}

// Keys whose end is known only from the byte after them.
TEST(KeyDecodeEscape, EscapeBeforeAnotherKey) {
    // These resolve with quiet off because the next byte rules out a longer sequence. In ESC ESC
    // "[A" the first ESC is a key and the other three bytes remain as a cursor key; in ESC "O\r"
    // two bytes become the extended code 0x18 and the "\r" remains.
    const struct {
        std::string in;
        std::size_t used;
        Codes out;
    } cases[] =
        {
            {ESC ESC "[A", 1, {0x1B}},   {ESC "\r", 1, {0x1B}},     {ESC "]", 1, {0x1B}},
            {ESC "\xC3\xA9", 1, {0x1B}}, {ESC "O\r", 2, ext(0x18)}, {ESC "O" ESC, 2, ext(0x18)},
            {ESC "[1" ESC "[A", 3, {}},  // broken sequence: dropped up to the next ESC
            {ESC "[[1", 3, {}},
        };
    for (const auto& c : cases) {
        const KeyDecode k = decode_key(bytes_of(c.in), false);
        EXPECT_EQ(k.status, Status::key) << show(c.in);
        EXPECT_EQ(k.used, c.used) << show(c.in);
        EXPECT_EQ(codes_of(k), c.out) << show(c.in);
    }
}

TEST(KeyDecodeCsi, OverlongRunIsDropped) {
    // 32 bytes before the final are still a sequence (leading zeros and all).
    const std::string fits = ESC "[" + std::string(31, '0') + "1~";
    // The 31 zeros and the 1 read as the number 1, so the result is the same as for ESC "[1~".
    KeyDecode k = decode_key(bytes_of(fits), false);
    EXPECT_EQ(k.used, fits.size());
    EXPECT_EQ(codes_of(k), ext(0x47));

    // One zero more makes 33 bytes between the '[' and the '~', one past the limit. Of the 36
    // bytes in all, 35 are dropped without a code.
    const std::string too_long = ESC "[" + std::string(32, '0') + "1~";
    k = decode_key(bytes_of(too_long), false);
    // The dropped run is reported as key with a count of 0, not as partial, so a caller moves past
    // it instead of waiting for more.
    EXPECT_EQ(k.status, Status::key);
    EXPECT_EQ(k.count, 0);
    EXPECT_EQ(k.used, too_long.size() - 1);
    // The final byte was not part of the dropped run: decoded from where used left off, it comes
    // out as a plain '~'.
    EXPECT_EQ(decode_key(bytes_of(too_long.substr(k.used)), false).codes[0], '~');

    // Short of the limit an unfinished run keeps waiting.
    EXPECT_EQ(decode_key(bytes_of(ESC "[" + std::string(32, '1')), false).status, Status::partial);
}

TEST(KeyDecodeUtf8, BytesThatAreNotUtf8PassThrough) {
    // Just the first byte is taken, as its own code, and the bytes after it are left for the next
    // call. So "\xE0\x80\x80" gives 0xE0 with used 1, not one code for all three bytes.
    const struct {
        std::string in;
        std::uint8_t code;
    } cases[] = {
        {"\x82", 0x82},  // a lone continuation byte
        {"\xC4"
         "a",
         0xC4},                      // a lead byte without its continuation
        {"\xC0\x80", 0xC0},          // overlong
        {"\xE0\x80\x80", 0xE0},      // overlong
        {"\xED\xA0\x80", 0xED},      // surrogate
        {"\xF4\x90\x80\x80", 0xF4},  // past U+10FFFF
        {"\xF5\x80", 0xF5},
        {"\xFF", 0xFF},
    };
    for (const auto& c : cases) {
        const KeyDecode k = decode_key(bytes_of(c.in), false);
        EXPECT_EQ(k.status, Status::key) << show(c.in);
        EXPECT_EQ(k.used, 1u) << show(c.in);
        // Braces make a vector holding this one code; parentheses would make one with that many
        // zero elements.
        EXPECT_EQ(codes_of(k), Codes{c.code}) << show(c.in);
    }
}

TEST(KeyDecodeUtf8, EveryUpperHalfGlyphTypesItsByte) {
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string s;
        // A round trip: the byte becomes its Unicode character, then UTF-8, and must decode to the
        // same byte. For example 0x82 is é, sent as C3 A9, and comes back as 0x82.
        platform::append_utf8(s, platform::cp437_to_unicode(static_cast<std::uint8_t>(b)));
        const KeyDecode k = decode_key(bytes_of(s), false);
        EXPECT_EQ(k.used, s.size()) << b;
        EXPECT_EQ(codes_of(k), Codes{static_cast<std::uint8_t>(b)}) << b;
    }
}

TEST(KeyDecodeStream, MixedInputDecodesKeyByKey) {
    const std::string in = "a" ESC "[A"
                           "\xC3\xA9" ESC "[200~"
                           "hi" ESC "[201~" ESC "OP"
                           "\x7f" ESC "x"
                           "\r";
    // Eleven calls give these twelve codes. Each 0 opens an extended pair, and the two bracketing
    // sequences around "hi" add nothing.
    const Codes want = {'a', 0, 0x48, 0x82, 'h', 'i', 0, 0x3B, 0x08, 0, 0x2D, '\r'};
    Codes got;
    std::size_t pos = 0;
    while (pos < in.size()) {
        const KeyDecode k = decode_key(bytes_of(in.substr(pos)), false);
        // ASSERT rather than EXPECT here and below: a partial answer has used 0, so carrying on
        // would repeat this position for ever.
        ASSERT_EQ(k.status, Status::key) << "at " << pos;
        ASSERT_GT(k.used, 0u);
        got.insert(got.end(), k.codes, k.codes + k.count);
        pos += k.used;
    }
    EXPECT_EQ(got, want);
}

// Whatever arrives, each call consumes input or asks for more, and quiet
// input always resolves.
TEST(KeyDecodeStream, ArbitraryBytesAlwaysMakeProgress) {
    // ESC, '[' and ';' stand in twice, which makes them twice as likely as the others and so
    // produces more long or broken sequences. The rest mixes parameters, finals, UTF-8 lead and
    // continuation bytes and bytes that are never valid UTF-8.
    const std::string alphabet = ESC ESC "[[O;;0159~^@$<?MRAPa \x7f\x80\xbf\xc3\xe2\xf0\xff";
    // A fixed seed, with plain remainders instead of a library distribution, gives the same inputs
    // on each run, so a failure can be repeated.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        std::string in;
        const int len = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i) in += alphabet[rng() % alphabet.size()];
        std::size_t pos = 0;
        while (pos < in.size()) {
            // A view into `in`, which must not change while this loop runs.
            const auto rest = bytes_of(in).subspan(pos);
            KeyDecode k = decode_key(rest, false);
            if (k.status == Status::partial) {
                ASSERT_EQ(k.used, 0u);
                // The same bytes again with quiet set, as when nothing more arrives; this time the
                // decoder may not ask for more.
                k = decode_key(rest, true);
                ASSERT_EQ(k.status, Status::key) << show(in.substr(pos));
            }
            // At least one byte keeps the loop moving, and no more than the rest keeps pos within
            // the string, as subspan requires.
            ASSERT_GE(k.used, 1u) << show(in.substr(pos));
            ASSERT_LE(k.used, rest.size());
            // Two codes are the most a key may give: the 0 and scan code of an extended key.
            ASSERT_LE(k.count, 2);
            pos += k.used;
        }
    }
}

}  // namespace
