// Many nodes on one node directory: one file per post, the recipient's bell,
// proof of life on presence files, hang-ups during a backlog, and a storm of
// nodes posting at once, also with one of them killed in the middle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/chat_mode.hpp"
#include "app/message_files.hpp"
#include "app/online_lists.hpp"
#include "app/presence.hpp"
#include "app/public_line.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"
#include "platform/node_bell.hpp"
#include "runtime/file_ops.hpp"

namespace {

class ManyNodes : public ChatFixture {};

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ino_t inode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(ManyNodes, APostIsOneFileInEverySlotAndLeavesNoDraft) {
    door_config.highest_node = 4;
    for (int n : {2, 3, 4}) online(n, "x");
    dir.write("Msg3.1", "waiting");
    post_to_all_nodes("hi all");
    const ino_t one = inode_of(dir.path / "Msg2.1");
    ASSERT_NE(one, 0u);
    EXPECT_EQ(inode_of(dir.path / "Msg3.2"), one);
    EXPECT_EQ(inode_of(dir.path / "Msg4.1"), one);
    EXPECT_EQ(read("Msg4.1"), "Ann\r\nCape Town\r\nhi all\r\n");
    for (const std::string& n : names()) EXPECT_NE(n.front(), '.') << n << " left behind";
}

// A delivery rings the recipient's bell and no other.
TEST_F(ManyNodes, OnlyTheRecipientsBellRings) {
    online(2, "Bob");
    online(3, "Cy");
    ASSERT_EQ(platform::bell_open(node_bell_name("3")), 0);
    EXPECT_TRUE(platform::bell_take_rings());  // what came before the bell is looked at too
    EXPECT_FALSE(platform::bell_take_rings());
    deliver_message("2", "Ann", "Cape Town", "for Bob");
    EXPECT_FALSE(platform::bell_take_rings());
    deliver_message("3", "Ann", "Cape Town", "for Cy");
    EXPECT_TRUE(platform::bell_take_rings());
    platform::bell_close();
    EXPECT_FALSE(dir.has(".gabblery-3-bell"));
}

// A ring names the slot it filled; a ring naming none, like the first look
// after opening the bell, means "every slot".
TEST_F(ManyNodes, ARingNamesTheSlotItFilled) {
    online(3, "Cy");
    ASSERT_EQ(platform::bell_open(node_bell_name("3")), 0);
    EXPECT_TRUE(platform::bell_take_ring_slots().every_slot);
    dir.write("Msg3.1", "waiting");
    dir.write("Msg3.2", "waiting");
    deliver_message("3", "Ann", "Cape Town", "for Cy");
    deliver_message("3", "Ann", "Cape Town", "again");
    platform::BellRings r = platform::bell_take_ring_slots();
    EXPECT_TRUE(r.rang);
    EXPECT_FALSE(r.every_slot);
    EXPECT_EQ(r.highest_slot, 4);
    platform::bell_ring(node_bell_name("3"));
    r = platform::bell_take_ring_slots();
    EXPECT_TRUE(r.rang);
    EXPECT_TRUE(r.every_slot);
    // Opened again (the door left chat mode and came back): a sender that
    // rang the closed bell before reaches the new one.
    platform::bell_close();
    ASSERT_EQ(platform::bell_open(node_bell_name("3")), 0);
    platform::bell_take_ring_slots();
    deliver_message("3", "Ann", "Cape Town", "back");
    EXPECT_EQ(platform::bell_take_ring_slots().highest_slot, 5);
    platform::bell_close();
}

// The last slot under another spelling is replaced where it is; its ring
// then names no slot, since the recipient, going by name, would miss it.
TEST_F(ManyNodes, ALastSlotSpelledAnotherWayRingsEverySlot) {
    online(3, "Cy");
    ASSERT_EQ(platform::bell_open(node_bell_name("3")), 0);
    platform::bell_take_ring_slots();
    for (int s = 1; s <= 998; ++s) dir.write("Msg3." + std::to_string(s), "old");
    dir.write("MSG3.999", "Bob\r\nOslo\r\nlast\r\n");
    deliver_message("3", "Ann", "Cape Town", "newest");
    EXPECT_EQ(read("MSG3.999"), "Ann\r\nCape Town\r\nnewest\r\n");
    const platform::BellRings r = platform::bell_take_ring_slots();
    EXPECT_TRUE(r.rang);
    EXPECT_TRUE(r.every_slot);
    platform::bell_close();
}

// Rung, the door goes to its slots by name: a message far behind a gap is
// taken because its ring named it, and long before the look for writers
// that cannot ring.
TEST_F(ManyNodes, ARungSlotIsShownAtOnceAlsoBehindAGap) {
    go_remote();
    online(2, "Bob");
    fake_clock.at(2000, [this] {
        dir.write("Msg1.40", "Bob\r\nOslo\r\nfar up\r\n");
        platform::bell_ring(node_bell_name("1"), 40);
    });
    fake_clock.at(2500, [this] {
        EXPECT_FALSE(dir.has("Msg1.40"));
        EXPECT_NE(transcript().find("\xC0 far up"), std::string::npos) << transcript();
        type_keys("/q");
    });
    chat_mode();
    EXPECT_NE(transcript().find("\xC0 far up"), std::string::npos) << transcript();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A line reaches the screen by its line ring or by its file, and either way
// exactly once: shown from the ring before its file is there, its file
// then taken unseen; from its file where the line ring was lost or never
// sent (an older copy, another machine), as from a sender that rang none.
TEST_F(ManyNodes, ALineIsShownOnceByItsRingOrItsFile) {
    struct Case {
        const char* what;
        bool line_ring, file, slot_ring;
        int copies;  // the same line sent this often
        std::size_t shown;
    };
    // clang-format off
    const Case cases[] = {
        {"line ring, then file and slot ring", true,  true,  true,  1, 1},
        {"the same line twice",                true,  true,  true,  2, 2},
        {"line ring lost",                     false, true,  true,  1, 1},
        {"a copy that cannot ring",            false, true,  false, 1, 1},
        {"line ring, file never linked",       true,  false, false, 1, 1},
    };
    // clang-format on
    const std::string bytes = "Bob\r\nOslo\r\nrung first\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line.sent.clear();
        go_remote();
        online(2, "Bob");
        const std::int64_t t = fake_clock.now_ms;
        fake_clock.at(t + 2000, [&] {
            for (int i = 0; i < c.copies && c.line_ring; ++i) platform::bell_ring_line(node_bell_name("1"), bytes);
        });
        fake_clock.at(t + 2100, [&] {
            if (c.line_ring) {
                EXPECT_EQ(count_of(transcript(), "\xC0 rung first"), static_cast<std::size_t>(c.copies))
                    << "before its file";
            }
        });
        fake_clock.at(t + 2300, [&] {
            for (int i = 1; i <= c.copies && c.file; ++i) {
                dir.write("Msg1." + std::to_string(i), bytes);
                if (c.slot_ring) platform::bell_ring(node_bell_name("1"), i);
            }
        });
        fake_clock.at(t + 2300 + 2 * chat_stray_look_ms, [] { type_keys("/q"); });
        chat_mode();
        EXPECT_EQ(count_of(transcript(), "\xC0 rung first"), c.shown) << transcript();
        EXPECT_FALSE(dir.has("Msg1.1"));
    }
}

// A bell of a node that no door holds here: a socket bound where that
// node's door binds its bell, to see what it is rung with.
class RawBell {
public:
    explicit RawBell(int node)
        : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)),
          path_(node_bell_name(std::to_string(node))) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path_;
    }
    ~RawBell() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    RawBell(const RawBell&) = delete;
    RawBell& operator=(const RawBell&) = delete;
    std::vector<std::string> rings() {
        std::vector<std::string> all;
        char buffer[2048];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;)
            all.emplace_back(buffer, static_cast<std::size_t>(n));
        return all;
    }

private:
    int fd_;
    std::string path_;
};

// To many nodes a line goes by relays: the first node of each group gets a
// relay ring naming the rest, and a group whose first node holds no bell is
// rung by the sender itself. The files of the nodes a relay rings are
// linked only once a relayed ring can no longer be shown.
TEST_F(ManyNodes, ALineToManyNodesGoesByRelaysAndTheirFilesComeAfterTheWindow) {
    for (int n = 2; n <= 21; ++n) online(n, "Node" + std::to_string(n));  // 20 recipients: groups of 5
    RawBell head(2), relayed(3), other_head(7), head_gone_child(13);
    const std::string message = "Ann\r\nCape Town\r\nhi all\r\n";
    post_to_all_nodes("first");  // the nodes present at the last post are rung before the listing
    for (RawBell* b : {&head, &relayed, &other_head, &head_gone_child}) b->rings();
    const std::int64_t sent = fake_clock.now_ms;
    post_to_all_nodes("hi all");
    const std::string t = std::to_string(sent);
    EXPECT_EQ(head.rings(), (std::vector<std::string>{"\x02relay\r\n" + t + " 3 4 5 6\r\n" + message, "2"}));
    EXPECT_EQ(other_head.rings(), (std::vector<std::string>{"\x02relay\r\n" + t + " 8 9 10 11\r\n" + message, "2"}));
    EXPECT_EQ(relayed.rings(), (std::vector<std::string>{"2"})) << "rung by its relay, not by the sender";
    EXPECT_EQ(head_gone_child.rings(), (std::vector<std::string>{"\x02line\r\n" + message, "2"}));
    EXPECT_GT(fake_clock.now_ms - sent, relay_window_ms) << "linked before the window had passed";
    for (int n = 2; n <= 21; ++n) EXPECT_TRUE(dir.has("Msg" + std::to_string(n) + ".2")) << n;
}

// A relay ring is passed on at once, and shown; a relayed ring is shown
// only within the window, else its file shows the line; either way once.
TEST_F(ManyNodes, ARelayedLineIsShownOnceByItsRingInTimeOrElseByItsFile) {
    struct Case {
        const char* what;
        bool relay;
        std::int64_t age_ms;
        const char* nodes;  // what the header names after the time
        bool passed_on, before_file;
    };
    // clang-format off
    const Case cases[] = {
        {"relay ring in time",       true,  0,   " 5",   true,  true},
        {"relay ring too late",      true,  100, " 5",   false, true},
        {"relayed ring in time",     false, 10,  "",     false, true},
        {"relayed ring too late",    false, 31,  "",     false, false},
        {"relayed ring, no number",  false, -1,  "",     false, false},
    };
    // clang-format on
    const std::string bytes = "Bob\r\nOslo\r\nrelayed\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line.sent.clear();
        go_remote();
        online(2, "Bob");
        RawBell five(5);
        const std::int64_t t = fake_clock.now_ms;
        fake_clock.at(t + 2000, [&] {
            const std::string when = c.age_ms < 0 ? "soon" : std::to_string(fake_clock.now_ms - c.age_ms);
            bool sent = false;
            platform::bell_ring_relay(node_bell_name("1"), c.relay, when + c.nodes, bytes, sent);
            EXPECT_TRUE(sent);
        });
        fake_clock.at(t + 2100, [&] {
            EXPECT_EQ(count_of(transcript(), "\xC0 relayed"), c.before_file ? 1u : 0u) << "before its file";
            const std::vector<std::string> passed = five.rings();
            if (c.passed_on)
                EXPECT_EQ(passed,
                          (std::vector<std::string>{"\x02relayed\r\n" + std::to_string(t + 2000) + "\r\n" + bytes}));
            else
                EXPECT_TRUE(passed.empty());
        });
        fake_clock.at(t + 2300, [&] {
            dir.write("Msg1.1", bytes);
            platform::bell_ring(node_bell_name("1"), 1);
        });
        fake_clock.at(t + 2300 + 2 * chat_stray_look_ms, [] { type_keys("/q"); });
        chat_mode();
        EXPECT_EQ(count_of(transcript(), "\xC0 relayed"), 1u) << transcript();
        EXPECT_FALSE(dir.has("Msg1.1"));
    }
}

// A slot ring sends the door to that slot alone: a message in a slot that
// no ring named (its ring lost) waits for the next listed look, and each is
// shown once.
TEST_F(ManyNodes, OnlyTheRungSlotsAreTriedAtOnce) {
    go_remote();
    online(2, "Bob");
    fake_clock.at(2000, [this] {
        dir.write("Msg1.1", "Bob\r\nOslo\r\nring lost\r\n");
        dir.write("Msg1.3", "Bob\r\nOslo\r\nrung\r\n");
        platform::bell_ring(node_bell_name("1"), 3);
    });
    fake_clock.at(2500, [this] {
        EXPECT_EQ(count_of(transcript(), "\xC0 rung"), 1u);
        EXPECT_EQ(count_of(transcript(), "\xC0 ring lost"), 0u);
    });
    fake_clock.at(2000 + 2 * chat_stray_look_ms, [] { type_keys("/q"); });
    chat_mode();
    EXPECT_EQ(count_of(transcript(), "\xC0 rung"), 1u) << transcript();
    EXPECT_EQ(count_of(transcript(), "\xC0 ring lost"), 1u) << transcript();
    EXPECT_FALSE(dir.has("Msg1.1"));
    EXPECT_FALSE(dir.has("Msg1.3"));
}

// A post rings each recipient with its line before it links the files.
TEST_F(ManyNodes, APostRingsItsLineBeforeItsFilesAreThere) {
    online(3, "Cy");
    ASSERT_EQ(platform::bell_open(node_bell_name("3")), 0);
    platform::bell_take_ring_slots();
    post_to_all_nodes("hi Cy");
    const std::vector<platform::BellLine> lines = platform::bell_take_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().message, "Ann\r\nCape Town\r\nhi Cy\r\n");
    EXPECT_EQ(platform::bell_take_ring_slots().highest_slot, 1);  // and names the slot once it is filled
    platform::bell_close();
}

// A writer that cannot ring (another machine writing into a directory
// exported from this one, an older copy of the door) is still heard: the
// door looks every few seconds whether the directory changed.
TEST_F(ManyNodes, AMessageWithoutARingStillShowsWithinSeconds) {
    go_remote();
    online(2, "Bob");
    fake_clock.at(500, [this] { dir.write("Msg1.1", "Bob\r\nOslo\r\nunrung\r\n"); });
    fake_clock.at(500 + 2 * chat_stray_look_ms, [] { type_keys("/q"); });
    chat_mode();
    EXPECT_NE(transcript().find("\xC0 unrung"), std::string::npos) << transcript();
}

// A door killed without its exit steps leaves its presence file, but not
// its lock: it is neither listed nor posted to, and its file stays for its
// own next start. Where this door holds no lock (locks do not work here) a
// presence file counts as it always did.
TEST_F(ManyNodes, AGoneNodeIsNotListedNorPostedTo) {
    for (const bool own_lock : {true, false}) {
        TempDir d;
        door_config.node_dir = d.prefix();
        door_config.highest_node = 3;
        become(1, "Ann", "Cape Town");
        platform::life_lock_release_all();
        if (own_lock) presence_write();
        d.write("Whoson.2", "Bob\r\nOslo\r\n0\r\n");
        d.write("Whoson.3", "Cy\r\nRome\r\n0\r\n");
        LiveNode bob(d.file("Whoson.2"));
        LiveNode cy(d.file("Whoson.3"));
        mark_life(bob);
        mark_life(cy);
        cy.die();
        post_to_all_nodes("hello");
        EXPECT_TRUE(d.has("Msg2.1"));
        EXPECT_EQ(d.has("Msg3.1"), !own_lock) << own_lock;
        EXPECT_EQ(presence_read(d.file("Whoson.3")).has_value(), !own_lock) << own_lock;
        EXPECT_TRUE(presence_read(d.file("Whoson.2")).has_value());
        EXPECT_TRUE(d.has("Whoson.3"));
        type_keys(" ");
        list_all_users();
        EXPECT_NE(screen_text().find("Bob"), std::string::npos);
        EXPECT_EQ(screen_text().find("Cy") != std::string::npos, !own_lock) << screen_text();
    }
}

// A presence file tested before is kept open for the next test: its door's
// death, a new door's file under the name and its removal are each seen by
// the next post.
TEST_F(ManyNodes, ANodeIsSeenAnewAsItsDoorsComeAndGo) {
    door_config.highest_node = 2;
    presence_write();
    online(2, "Bob");
    post_to_all_nodes("one");
    EXPECT_TRUE(dir.has("Msg2.1"));
    live[2]->die();
    post_to_all_nodes("two");
    EXPECT_FALSE(dir.has("Msg2.2"));
    std::filesystem::remove(dir.path / "Whoson.2");
    online(2, "Dee");
    post_to_all_nodes("three");
    EXPECT_NE(read("Msg2.2").find("three"), std::string::npos);
    std::filesystem::remove(dir.path / "Whoson.2");
    post_to_all_nodes("four");
    EXPECT_FALSE(dir.has("Msg2.3"));
}

// A caller who hangs up while a backlog is shown ends the door at once,
// not after the whole backlog went out to nobody.
TEST_F(ManyNodes, HangUpDuringABacklogEndsTheTake) {
    go_remote();
    for (int s = 1; s <= 300; ++s) dir.write("Msg1." + std::to_string(s), "Bob\r\nOslo\r\nline\r\n");
    line.carrier_on = false;
    EXPECT_EQ(ending_of([] { collect_messages(); }), 0);
    int left = 0;
    for (const std::string& n : names()) left += n.rfind("Msg1.", 0) == 0;
    EXPECT_GT(left, 290);
}

// Whether `done` comes true within `seconds`, looked at every millisecond.
template <typename F>
bool within(int seconds, F done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        ::usleep(1000);
    }
    return true;
}

// Nodes that post at once, each a door process that also takes its own
// messages as chat mode does: every line reaches every other node exactly
// once. With one node killed in the middle, the others still get each
// other's lines exactly once and the dead node's at most once, and nobody
// posts to it once it is gone.
TEST_F(ManyNodes, NodesPostingAtOnceGetEveryLineExactlyOnce) {
    constexpr int nodes = 18, each = 40, victim = nodes;  // 17 recipients: lines go by relays
    // With bells open, as in chat mode, lines come first by their line rings.
    for (const auto& [bells, kill_one] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        TempDir d;
        door_config.node_dir = d.prefix();
        door_config.highest_node = nodes;
        std::vector<pid_t> children;
        for (int k = 1; k <= nodes; ++k) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                int code = 0;
                try {
                    // One clock for all, as for doors on one machine: relayed
                    // rings carry the time they were sent.
                    platform::set_clock(nullptr);
                    go_remote();
                    become(k, "node" + std::to_string(k), "Here");
                    presence_write();
                    if (bells && platform::bell_open(node_bell_name(std::to_string(k))) != 0) ::_exit(2);
                    line.sent.clear();  // what follows is the messages alone
                    if (!within(60, [&] { return std::filesystem::exists(d.path / "go"); })) ::_exit(2);
                    std::set<std::string> got;
                    std::map<std::string, int> per_sender;
                    int duplicates = 0;
                    std::size_t parsed = 0;
                    const auto take = [&] {
                        show_rung_lines();
                        collect_messages();
                        const std::vector<std::string> l = lines_of(transcript());
                        for (; parsed + 1 < l.size(); parsed += 2)
                            if (l[parsed].rfind("node", 0) == 0) {
                                const std::string sender = l[parsed].substr(0, l[parsed].find(','));
                                duplicates += !got.insert(sender + "/" + l[parsed + 1]).second;
                                ++per_sender[sender];
                            }
                    };
                    // Done once every other node has delivered all its lines,
                    // or died before it had posted them. Life is tested before
                    // the mark: a node marks its posts done before it ends, so
                    // one that posted and ended between the two tests is not
                    // taken for one that died.
                    const auto complete = [&] {
                        for (int s = 1; s <= nodes; ++s) {
                            if (s == k || per_sender["node" + std::to_string(s)] >= each) continue;
                            if (door_node_file_alive(presence_file_name(s)) ||
                                std::filesystem::exists(d.path / ("posted." + std::to_string(s))))
                                return false;
                        }
                        return true;
                    };
                    // Once the kill is known here, every post of this node
                    // that tested the victim's life before it has landed.
                    bool past_kill = false;
                    const auto note_kill = [&] {
                        if (past_kill || !std::filesystem::exists(d.path / "killed")) return;
                        d.write("past-kill." + std::to_string(k), "");
                        past_kill = true;
                    };
                    for (int i = 0; i < each; ++i) {
                        post_to_all_nodes("line " + std::to_string(i));
                        take();
                        note_kill();
                    }
                    d.write("posted." + std::to_string(k), "");
                    d.write("past-kill." + std::to_string(k), "");  // it posts no more
                    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (!complete() && std::chrono::steady_clock::now() < give_up) {
                        take();
                        ::usleep(2000);
                    }
                    std::ofstream out(d.path / ("got." + std::to_string(k)));
                    out << duplicates << "\n";
                    for (const std::string& g : got) out << g << "\n";
                } catch (...) {
                    code = 1;
                }
                ::_exit(code);
            }
            children.push_back(pid);
        }
        const auto all_present = [&] {
            for (int k = 1; k <= nodes; ++k)
                if (!std::filesystem::exists(d.path / ("Whoson." + std::to_string(k)))) return false;
            return true;
        };
        if (!within(30, all_present)) {
            for (const pid_t pid : children) ::kill(pid, SIGKILL);
            for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
            FAIL() << "the nodes did not all come on-line";
        }
        d.write("go", "");
        std::set<std::string> victims_slots;
        if (kill_one) {
            ::usleep(20000);
            ::kill(children[victim - 1], SIGKILL);
            ::waitpid(children[victim - 1], nullptr, 0);
            d.write("killed", "");
            const auto all_past_kill = [&] {
                for (int k = 1; k < victim; ++k)
                    if (!std::filesystem::exists(d.path / ("past-kill." + std::to_string(k)))) return false;
                return true;
            };
            EXPECT_TRUE(within(60, all_past_kill)) << "the posts under way at the kill did not land";
            for (const auto& e : std::filesystem::directory_iterator(d.path))
                if (e.path().filename().string().rfind("Msg" + std::to_string(victim) + ".", 0) == 0)
                    victims_slots.insert(e.path().filename().string());
        }
        for (int k = 1; k <= nodes; ++k) {
            if (kill_one && k == victim) continue;
            int status = 0;
            ::waitpid(children[k - 1], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k;
        }
        for (int k = 1; k <= nodes; ++k) {
            if (kill_one && k == victim) continue;
            std::ifstream in(d.path / ("got." + std::to_string(k)));
            int duplicates = -1;
            in >> duplicates;
            EXPECT_EQ(duplicates, 0) << "node " << k << " kill " << kill_one << " bells " << bells;
            std::set<std::string> got;
            for (std::string l; std::getline(in, l);)
                if (!l.empty()) got.insert(l);
            int from_victim = 0;
            for (int s = 1; s <= nodes; ++s) {
                if (s == k) continue;
                for (int i = 0; i < each; ++i) {
                    const bool has = got.count("node" + std::to_string(s) + "/\xC0 line " + std::to_string(i)) > 0;
                    if (kill_one && s == victim)
                        from_victim += has;
                    else
                        EXPECT_TRUE(has) << "node " << k << " lacks line " << i << " of node " << s;
                }
            }
            EXPECT_EQ(static_cast<int>(got.size()), kill_one ? (nodes - 2) * each + from_victim : (nodes - 1) * each)
                << k;
        }
        if (kill_one) {
            std::set<std::string> now;
            for (const auto& e : std::filesystem::directory_iterator(d.path))
                if (e.path().filename().string().rfind("Msg" + std::to_string(victim) + ".", 0) == 0)
                    now.insert(e.path().filename().string());
            EXPECT_EQ(now, victims_slots) << "posted to a gone node";
            EXPECT_TRUE(std::filesystem::exists(d.path / ("Whoson." + std::to_string(victim))));
        }
    }
}

// Doors that may open few descriptors, each with its bell open as in chat
// mode: what they keep open for speed (presence files tested before, bells
// rung before) stays below the limit, so every line reaches every node and
// every door's exit sweep still lists the directory. The same as 255 doors
// under a limit of 256, on a smaller scale.
TEST_F(ManyNodes, UnderASmallDescriptorLimitEveryLineArrivesAndNothingIsLeft) {
    constexpr int nodes = 40, limit = 48, senders = 5, each = 10;
    TempDir d;
    door_config.node_dir = d.prefix();
    door_config.highest_node = nodes;
    std::vector<pid_t> children;
    for (int k = 1; k <= nodes; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                platform::set_clock(nullptr);  // one clock for all, as for doors on one machine
                const struct rlimit r { limit, limit };
                if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(3);
                go_remote();
                become(k, "node" + std::to_string(k), "Here");
                if (platform::bell_open(node_bell_name(std::to_string(k))) != 0) ::_exit(4);
                presence_write();
                line.sent.clear();
                while (!std::filesystem::exists(d.path / "go")) ::usleep(1000);
                const int expected = (k <= senders ? senders - 1 : senders) * each;
                int got = 0;
                const auto take = [&] {
                    platform::bell_take_rings();
                    collect_messages();
                    const std::string shown = transcript();
                    got = 0;
                    for (std::size_t at = 0; (at = shown.find("\xC0 line", at)) != std::string::npos; ++at) ++got;
                };
                if (k <= senders)
                    for (int i = 0; i < each; ++i) {
                        post_to_all_nodes("line " + std::to_string(i));
                        take();
                    }
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (got < expected && std::chrono::steady_clock::now() < give_up) {
                    take();
                    ::usleep(2000);
                }
                d.write("got." + std::to_string(k), std::to_string(got));
                // Every door stays until all have their lines, then ends.
                while (!std::filesystem::exists(d.path / "end")) ::usleep(1000);
                platform::bell_close();
                node_files_sweep();
                code = got == expected ? 0 : 2;
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    const auto all = [&](const std::string& stem) {
        for (int k = 1; k <= nodes; ++k)
            if (!std::filesystem::exists(d.path / (stem + std::to_string(k)))) return false;
        return true;
    };
    while (!all("Whoson.")) ::usleep(1000);
    d.write("go", "");
    // A door out of descriptors cannot even say how many lines it got.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!all("got.") && std::chrono::steady_clock::now() < give_up) ::usleep(1000);
    d.write("end", "");
    for (int k = 1; k <= nodes; ++k) {
        int status = 0;
        ::waitpid(children[k - 1], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "node " << k << " status " << status << " lines "
            << (d.has("got." + std::to_string(k)) ? read_text(d.path / ("got." + std::to_string(k))) : "?");
    }
    for (const auto& e : std::filesystem::directory_iterator(d.path)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "go" || n == "end" || n.starts_with("got.")) << n << " left behind";
    }
}

}  // namespace
