// The door-attach messages and where the sockets live.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/attach_protocol.hpp"
#include "platform/attach_socket.hpp"

namespace {
using namespace platform;

TEST(AttachProtocol, MessagesComeOffTheStreamWholeAndInOrder) {
    const std::string stream = attach_frame('K', "ab") + attach_frame('x', "") + attach_frame('S', "12345");
    // Fed a byte at a time: nothing until a message is complete.
    std::string buffer;
    std::vector<AttachMessage> got;
    for (char c : stream) {
        buffer.push_back(c);
        AttachParse p = attach_parse(buffer);
        EXPECT_FALSE(p.garbage);
        for (auto& m : p.messages) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, 'K');
    EXPECT_EQ(got[0].payload, "ab");
    EXPECT_EQ(got[1].type, 'x');
    EXPECT_EQ(got[1].payload, "");
    EXPECT_EQ(got[2].payload, "12345");
    EXPECT_TRUE(buffer.empty());
}

TEST(AttachProtocol, AnOversizedLengthIsGarbage) {
    std::string buffer = attach_frame('K', "a") + std::string("K\xff\xff\xff\x7f", 5) + "zz";
    const AttachParse p = attach_parse(buffer);
    EXPECT_TRUE(p.garbage);
    ASSERT_EQ(p.messages.size(), 1u);  // what came before still counts
}

TEST(AttachProtocol, HelloRoundTripsAndRejectsBrokenText) {
    const AttachHello h{3, 4711, "J\xc3\xbcrgen\nEvil", "chat mode"};
    const auto back = attach_hello_decode(attach_hello_encode(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->node, 3);
    EXPECT_EQ(back->pid, 4711);
    EXPECT_EQ(back->caller, "J\xc3\xbcrgen Evil");  // a line end cannot shift the fields
    EXPECT_EQ(back->doing, "chat mode");
    for (const char* bad : {"", "1\n2", "x\n2\nc\nd", "1\n-\nc\nd"}) EXPECT_FALSE(attach_hello_decode(bad)) << bad;
}

// What a peer says is printed on the sysop's terminal: every control (C0,
// DEL, C1 in UTF-8 or as a bare byte) and every byte that is not UTF-8 is
// shown as ".", so no door can set a title, the clipboard or clear the screen.
TEST(AttachProtocol, PeersTextIsPrintableWithEveryControlNeutralised) {
    const std::pair<std::string, std::string> cases[] = {
        {"J\xc3\xbcrgen \xe2\x95\x90\xe2\x98\xba", "J\xc3\xbcrgen \xe2\x95\x90\xe2\x98\xba"},  // ü, ═, ☺ stay
        {"\x1b]0;owned\x07"
         "Bob",
         ".]0;owned.Bob"},                                     // window title
        {"\x1b]52;c;ZXZpbA==\x1b\\x", ".]52;c;ZXZpbA==.\\x"},  // clipboard
        {"\x1b[2J\x1b[H", ".[2J.[H"},                          // clear screen
        {std::string("a\x7f\r\n\t\0b", 7), "a.....b"},         // DEL, line ends, tab, NUL
        {"\xc2\x9b"
         "2J \xc2\x9d"
         "0;t",
         ".2J .0;t"},  // C1 CSI and OSC written in UTF-8
        {"\x9b"
         "2J\x90q",
         ".2J.q"},                                                 // C1 as bare bytes
        {"\xc3", "."},                                             // a cut sequence
        {"\xc0\x9b\xe0\x80\x9b", "....."},                         // overlong forms of CSI
        {"\xed\xa0\x80z", "...z"},                                 // a surrogate
        {"\xf4\x90\x80\x80", "...."},                              // past U+10FFFF
        {"\xc2\xa0\xf0\x9f\x98\x80", "\xc2\xa0\xf0\x9f\x98\x80"},  // U+00A0 and U+1F600 stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(attach_printable(in), out) << in;
    const auto h = attach_hello_decode("1\n2\n\x1b]0;t\x07\n\x1b[2Jchat");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->caller, ".]0;t.");
    EXPECT_EQ(h->doing, ".[2Jchat");
}

TEST(AttachProtocol, ScreenRoundTripsWithCursorShapeAndBells) {
    Screen s;
    s.at(1, 1) = Cell{'A', 0x1E};
    s.at(80, 25) = Cell{0xDB, 0x4F};
    s.cursor_x = 17;
    s.cursor_y = 24;
    s.cursor_shape = cursor_shape_hidden;
    const std::string bytes = attach_screen_encode(s, 12);
    ASSERT_EQ(bytes.size(), attach_screen_size);
    const auto a = attach_screen_decode(bytes);
    ASSERT_TRUE(a);
    Screen out;
    out.window = Window{1, 1, 80, 23};
    attach_screen_apply(*a, out);
    EXPECT_EQ(out.memory, s.memory);
    EXPECT_EQ(out.cursor_x, 17);
    EXPECT_EQ(out.cursor_y, 24);
    EXPECT_EQ(out.cursor_shape, cursor_shape_hidden);
    EXPECT_EQ(out.pending_bells, 8u);  // a flood of bells is cut short
    EXPECT_EQ(out.window, (Window{1, 1, 80, 23}));
    EXPECT_FALSE(attach_screen_decode(bytes.substr(1)));
    // A cursor off the screen is brought onto it.
    std::string wild = bytes;
    wild[4000] = 0;
    wild[4001] = static_cast<char>(200);
    const auto w = attach_screen_decode(wild);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cursor_x, 1);
    EXPECT_EQ(w->cursor_y, 25);
}

TEST(AttachProtocol, KeysKeepExtendedPairsWhole) {
    using Keys = std::vector<std::uint8_t>;
    EXPECT_EQ(attach_whole_keys(std::string("a\0\x41"
                                            "b",
                                            4)),
              (Keys{'a', 0, 0x41, 'b'}));
    EXPECT_EQ(attach_whole_keys(std::string("\0\0", 2)), (Keys{0, 0}));      // scan code 0 is still a pair
    EXPECT_EQ(attach_whole_keys(std::string("ab\0", 3)), (Keys{'a', 'b'}));  // a cut pair is dropped
}

TEST(AttachSocket, RuntimeDirectoryAndSocketNames) {
    EXPECT_EQ(attach_runtime_dir("/srv/g", "/run/user/5", 5), "/srv/g");
    EXPECT_EQ(attach_runtime_dir("", "/run/user/5", 5), "/run/user/5/gabblery");
    EXPECT_EQ(attach_runtime_dir(nullptr, nullptr, 5), "/tmp/gabblery-5");
    EXPECT_EQ(attach_runtime_dir(nullptr, "", 0), "/tmp/gabblery-0");
    using Dirs = std::vector<std::string>;
    EXPECT_EQ(attach_search_dirs("/srv/g", "/run/user/5", 5), Dirs{"/srv/g"});
    EXPECT_EQ(attach_search_dirs(nullptr, "/run/user/5", 5), (Dirs{"/run/user/5/gabblery", "/tmp/gabblery-5"}));
    EXPECT_EQ(attach_search_dirs("", nullptr, 5), Dirs{"/tmp/gabblery-5"});
    EXPECT_EQ(attach_socket_name(123), "door-123.sock");
    EXPECT_EQ(attach_socket_pid("door-123.sock"), 123);
    for (const char* other : {"door-.sock", "door-12x.sock", "door-0.sock", ".making-12", "door-12.sock.bak"})
        EXPECT_FALSE(attach_socket_pid(other)) << other;
}

// Which runtime directories attach and the door refuse, and whose doors
// attach takes from the rest.
TEST(AttachSocket, RefusedDirectoriesAndTrustedUsers) {
    const AttachDirFacts missing{}, own{true, false, true, 5}, others{true, false, true, 7}, link{true, true, false, 5},
        file{true, false, false, 5}, roots{true, false, true, 0};
    const struct {
        const char* name;
        AttachDirFacts facts;
        std::optional<unsigned> required_owner;
        std::string refusal;
    } refusals[] = {
        {"missing", missing, 5u, ""},
        {"own", own, 5u, ""},
        {"someone else's", others, 5u, "/d belongs to user 7, not to user 5"},
        {"someone else's, any owner", others, std::nullopt, ""},
        {"a link", link, std::nullopt, "/d is a symbolic link"},
        {"a file", file, 5u, "/d is not a directory"},
    };
    for (const auto& c : refusals) EXPECT_EQ(attach_dir_refusal("/d", c.facts, c.required_owner), c.refusal) << c.name;

    using Uids = std::vector<unsigned>;
    const struct {
        const char* name;
        unsigned euid;
        bool named;
        AttachDirFacts facts;
        Uids trusted;
    } trust[] = {
        {"a user, their own directory", 5, true, own, {5}},
        {"a user naming someone else's", 5, true, others, {5}},
        {"root naming a user's", 0, true, others, {0, 7}},
        {"root naming its own", 0, true, roots, {0}},
        {"root in a default place", 0, false, others, {0}},
        {"root naming a link", 0, true, AttachDirFacts{true, true, false, 7}, {0}},
    };
    for (const auto& c : trust) {
        EXPECT_EQ(attach_trusted_uids(c.euid, c.named, c.facts), c.trusted) << c.name;
        const AttachPlace place{"/d", c.trusted, ""};
        EXPECT_TRUE(attach_peer_trusted(place, c.euid)) << c.name;
        EXPECT_FALSE(attach_peer_trusted(place, 9)) << c.name;
    }
}

}  // namespace
