// Telnet on the caller's line: decoding fed whole and one byte at a time
// gives the same data and the same answers; encoding doubles FFh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet.hpp"

namespace {
namespace t = platform::telnet;

// Takes ints so that values above 127 can be listed without a cast at each use. A 0 is appended
// like any other byte and does not end the string.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

std::string repeat_bytes(std::size_t times, std::initializer_list<int> list) {
    std::string one = bytes(list), all;
    for (std::size_t i = 0; i < times; ++i) all += one;
    return all;
}

// Gathers the output of all decode calls of one run: data is what the caller typed, reply is what
// must go back down the line.
struct Decoded {
    std::string data, reply;
};

// One decoder lives through the whole loop, so a sequence cut between two pieces is finished by
// the next call. It is taken by value: the run starts from the state passed in, and the caller's
// own decoder stays as it was. A piece of 0 would loop for ever.
Decoded decode_in_pieces(const std::string& in, std::size_t piece, t::Decoder d = {}) {
    Decoded out;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        const std::string part = in.substr(at, piece);
        t::decode(d, {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, out.data, out.reply);
    }
    return out;
}

// An option is answered only when its state changes: the first DO 1 switches it on and gets WILL
// 1, the second finds it on and gets silence. Answering each repeat could keep two ends
// acknowledging each other without end. In CR CR LF the second CR is data of its own and then
// takes the LF with it, so three bytes give two.
TEST(Telnet, Decode) {
    const int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
    const struct {
        const char* name;
        std::string in, data, reply;
    } cases[] = {
        {"plain text", "hello", "hello", ""},
        {"IAC IAC is FFh", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 0xFF, 'b'}), ""},
        {"CR NUL is CR", bytes({'x', '\r', 0, 'y'}), "x\ry", ""},
        {"CR LF is CR", "x\r\ny", "x\ry", ""},
        {"CR CR stays two", "\r\r\n", "\r\r", ""},
        {"a lone LF stays", "a\nb", "a\nb", ""},
        {"NUL not after CR stays", bytes({'a', 0, 'b'}), bytes({'a', 0, 'b'}), ""},
        {"other commands vanish", bytes({'a', IAC, 241, IAC, 249, 'b'}), "ab", ""},
        {"subnegotiation swallowed, IAC IAC inside", bytes({'a', IAC, SB, 31, 0, 80, IAC, IAC, 0, 25, IAC, SE, 'b'}),
         "ab", ""},
        {"DO ECHO is agreed", bytes({IAC, DO, 1}), "", bytes({IAC, WILL, 1})},
        {"DO of an unknown option is refused", bytes({IAC, DO, 24}), "", bytes({IAC, WONT, 24})},
        {"WILL NAWS is refused", bytes({IAC, WILL, 31, 'k'}), "k", bytes({IAC, DONT, 31})},
        {"WILL SGA is agreed", bytes({IAC, WILL, 3}), "", bytes({IAC, DO, 3})},
        {"the same request twice is answered once", bytes({IAC, DO, 1, IAC, DO, 1}), "", bytes({IAC, WILL, 1})},
        {"DONT of what is off needs no answer", bytes({IAC, DONT, 1, IAC, WONT, 3}), "", ""},
        {"DO then DONT", bytes({IAC, DO, 3, IAC, DONT, 3}), "", bytes({IAC, WILL, 3, IAC, WONT, 3})},
        {"FFh option number", bytes({IAC, DO, 255, 'z'}), "z", bytes({IAC, WONT, 255})},
    };
    for (const auto& c : cases) {
        // The size plus one feeds everything in a single call. Pieces of one split each sequence
        // at every point, and pieces of two cut IAC IAC in half when one byte comes before it, as
        // in a, IAC, IAC, b.
        for (std::size_t piece : {c.in.size() + 1, std::size_t{1}, std::size_t{2}}) {
            const Decoded d = decode_in_pieces(c.in, piece);
            EXPECT_EQ(d.data, c.data) << c.name << ", pieces of " << piece;
            EXPECT_EQ(d.reply, c.reply) << c.name << ", pieces of " << piece;
        }
    }
}

// The first read ends inside the subnegotiation, so only the a before it is data. The second read
// starts with the IAC SE that closes it, and the b is appended to the same string, giving ab.
TEST(Telnet, AnUnfinishedSubnegotiationKeepsSwallowingAcrossReads) {
    t::Decoder d;
    std::string data, reply;
    const std::string first = bytes({'a', 255, 250, 24, 0, 'x', 't', 'e', 'r', 'm'});
    const std::string second = bytes({255, 240, 'b'});
    t::decode(d, {reinterpret_cast<const std::uint8_t*>(first.data()), first.size()}, data, reply);
    EXPECT_EQ(data, "a");
    t::decode(d, {reinterpret_cast<const std::uint8_t*>(second.data()), second.size()}, data, reply);
    EXPECT_EQ(data, "ab");
}

// A subnegotiation that never ends is given up after its bound (the option
// byte and what follows, IAC IAC counted once), and the bytes beyond it are
// the caller's data again; one within the bound is swallowed whole.
TEST(Telnet, AnOverlongSubnegotiationIsDroppedAndReadingGoesOn) {
    // The option byte 31 already counts towards the bound, so bound - 1 filler bytes reach it
    // exactly. The next byte is then either the IAC of a proper end, or the first one handed back
    // as data, such as the h of hello.
    const std::string open = bytes({255, 250, 31});
    const std::size_t bound = t::max_subnegotiation;
    const struct {
        const char* name;
        std::string in, data;
    } cases[] = {
        {"unterminated, then text", open + std::string(bound - 1, 'n') + "hello", "hello"},
        {"2 MB without IAC, then text", open + std::string(bound - 1, 'z') + std::string(2'000'000, 'y') + "\rhi",
         std::string(2'000'000, 'y') + "\rhi"},
        {"full length, then its end", open + std::string(bound - 1, 'n') + bytes({255, 240}) + "ok", "ok"},
        {"IAC IAC pairs inside count once", open + repeat_bytes(bound - 1, {255, 255}) + bytes({255, 240}) + "ok",
         "ok"},
        {"a second one after a dropped one",
         open + std::string(bound - 1, 'n') + "a" + open + "x" + bytes({255, 240}) + "b", "ab"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {c.in.size() + 1, std::size_t{1}, std::size_t{7}}) {
            // Inputs this long, such as the 2 MB case, would need over two million decode calls at
            // one byte each. They still run whole and in pieces of seven.
            if (piece == 1 && c.in.size() > 100'000) continue;
            const Decoded d = decode_in_pieces(c.in, piece);
            EXPECT_EQ(d.data, c.data) << c.name << ", pieces of " << piece;
            // Nothing swallowed or dropped may be taken for an option request, so no answer is due
            // in any of these cases.
            EXPECT_EQ(d.reply, "") << c.name;
        }
    }
}

// The offer is WILL 1, WILL 3 and DO 3, and making it also records those options in the decoder.
// That is why the DO 1 that follows stays unanswered here, while a fresh decoder would reply WILL
// 1 to it.
TEST(Telnet, ServerOfferIsAcknowledgedWithoutFurtherTalk) {
    t::Decoder d;
    EXPECT_EQ(t::server_offer(d), bytes({255, 251, 1, 255, 251, 3, 255, 253, 3}));
    // A client's answers in agreement need no reply; a refusal is taken.
    const Decoded acks = decode_in_pieces(bytes({255, 253, 1, 255, 253, 3, 255, 251, 3, 255, 254, 1}), 1, d);
    // Of the four answers only the last, DONT 1, changes an option's state, so WONT 1 is the whole
    // reply.
    EXPECT_EQ(acks.reply, bytes({255, 252, 1}));
    EXPECT_EQ(acks.data, "");
}

TEST(Telnet, EncodeDoublesFFhOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain \r\n\x1b[0m", "plain \r\n\x1b[0m"},
        {bytes({0xFF}), bytes({0xFF, 0xFF})},
        {bytes({'a', 0xFF, 0xFF, 0xFE}), bytes({'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
    };
    for (const auto& [in, out] : cases) {
        // The text already in the string shows that encode appends to its output and does not
        // clear it first.
        std::string got = "kept:";
        t::encode(in, got);
        EXPECT_EQ(got, "kept:" + out);
    }
}
}  // namespace
