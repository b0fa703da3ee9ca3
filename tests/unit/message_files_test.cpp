/*
 * Checks how chat lines travel between nodes as numbered message files, from choosing a slot to
 * showing and deleting the file. The first two tests drive the slot search and the scan walk
 * through callbacks over plain sets, so no file is touched. The rest write or deliver files in a
 * temporary node directory, run the scan, and compare what is left there with the transcript or
 * the screen cells. The fixture carries the state between these steps: who the own node is,
 * whether it is remote, and the output gathered so far. The last test forks real sender processes
 * to race for slots against a running scan.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/message_files.hpp"
#include "app/session.hpp"
#include "chat_fixture.hpp"

namespace {

// Both ends are included, so range(1, 999) holds 999 slots; a from above to gives an empty set.
std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

// The search climbs from the given slot and never looks below it: with 1 and 3 taken, starting at
// 1 gives 2, but starting at 3 gives 4. The last two rows both give 999, once because it is free
// and once because nothing is, so the result alone does not tell a caller whether slot 999 already
// holds a message.
TEST(FindMessageSlot, LowestFreeSlotElseSlot999) {
    const struct {
        const char* name;
        std::set<int> taken;
        int from;
        int slot;
    } cases[] = {
        {"all free", {}, 1, 1},
        {"run of three", {1, 2, 3}, 1, 4},
        {"hole in the run", {1, 3}, 1, 2},
        {"from after a lost race", {1, 3}, 3, 4},
        {"all but 999", range(1, 998), 1, 999},
        {"all taken", range(1, 999), 1, 999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_message_slot([&](int s) { return c.taken.count(s) > 0; }, c.from), c.slot) << c.name;
}

// The walk gives up after fifteen misses in total, not fifteen in a row, unless the second
// callback says something still lies above. For slots 1, 2, 4 and 7 the misses are 3, 5, 6 and
// then 8 to 19, which makes fifteen, so the last slot tried is 19. With only slot 20 present the
// fifteenth miss comes at 15, but the walk goes on to 20 and stops there.
TEST(ScanWalk, MissesCountOverTheWholeScanAndGapsAboveAreNotLeftBehind) {
    const struct {
        const char* name;
        std::set<int> present;
        std::vector<int> shown;
        int last;
    } cases[] = {
        {"slots 1, 2, 4 and 7", {1, 2, 4, 7}, {1, 2, 4, 7}, 19},
        {"slots 1 to 3", {1, 2, 3}, {1, 2, 3}, 18},
        {"nothing", {}, {}, 15},
        {"a message behind fifteen free slots", {20}, {20}, 20},
        {"two gaps", {1, 30, 50}, {1, 30, 50}, 50},
        {"all 999", range(1, 999), {}, 999},
    };
    for (const auto& c : cases) {
        std::vector<int> shown;
        // An empty set has no last element to read, so 0 stands in; the second callback is then
        // false for every slot and the walk ends on misses alone, at 15.
        const int highest = c.present.empty() ? 0 : *c.present.rbegin();
        const int last = scan_message_slots(
            [&](int s) {
                // A false return is what counts as a miss; a true return means the slot was
                // present and shown.
                if (!c.present.count(s)) return false;
                shown.push_back(s);
                return true;
            },
            [&](int s) { return s < highest; });
        EXPECT_EQ(last, c.last) << c.name;
        // The row with all 999 slots leaves its shown list empty in the table, so only the number
        // of slots is compared for it.
        if (c.present.size() < 999) {
            EXPECT_EQ(shown, c.shown) << c.name;
        } else {
            EXPECT_EQ(shown.size(), 999u) << c.name;
        }
    }
}

class MessageFiles : public ChatFixture {};

// Slots 1, 2 and 4 of node 2 are taken under three spellings, and Msg3.3 belongs to another node.
// The first delivery must therefore land in 3 and the second in 5; a case-sensitive look at the
// directory would see some of these slots as free.
TEST_F(MessageFiles, DeliveryTakesTheLowestFreeSlotInAnyLetterCase) {
    dir.write("Msg2.1", "a");
    dir.write("msg2.2", "b");
    dir.write("MSG2.4", "c");
    dir.write("Msg3.3", "for node 3");
    EXPECT_TRUE(deliver_message("2", "Ann", "Cape Town", "hello"));
    EXPECT_EQ(read("Msg2.3"), "Ann\r\nCape Town\r\nhello\r\n");
    deliver_message("2", "Ann", "Cape Town", "again");
    EXPECT_EQ(read("Msg2.5"), "Ann\r\nCape Town\r\nagain\r\n");
    // Four files written by hand plus two deliveries make six.
    EXPECT_EQ(names().size(), 6u);  // no second spelling of a slot, no temporary file
}

TEST_F(MessageFiles, FullSlotsReplaceSlot999Only) {
    for (int s = 1; s <= 999; ++s) dir.write("Msg2." + std::to_string(s), "old " + std::to_string(s));
    deliver_message("2", "Ann", "Cape Town", "newest");
    EXPECT_EQ(read("Msg2.999"), "Ann\r\nCape Town\r\nnewest\r\n");
    EXPECT_EQ(read("Msg2.998"), "old 998");
    EXPECT_EQ(read("Msg2.1"), "old 1");
    std::set<std::string> all = names();
    // The erase result of 1 proves that the overflow left a marker file beside the messages. With
    // it taken out, exactly the 999 slots must remain.
    EXPECT_EQ(all.erase(std::filesystem::path(node_hidden_prefix("2") + "lost").filename().string()), 1u);
    EXPECT_EQ(all.size(), 999u);
}

// A node that reads nothing (stopped) while lines pile up beyond its 999
// slots: the first line it shows after the loss says lines were lost, in
// the shape of an announcement, once; the last slot holds the newest line.
TEST_F(MessageFiles, LinesLostToFullSlotsAreToldOnce) {
    go_remote();
    for (int s = 1; s <= 999; ++s)
        dir.write("Msg1." + std::to_string(s), "Bob\r\nOslo\r\nline " + std::to_string(s) + "\r\n");
    for (const char* text : {"lost", "newest"}) deliver_message("1", "Cy", "Rome", text);
    collect_messages();
    const std::vector<std::string> shown = lines_of(transcript());
    // A message takes two transcript lines, name and origin first and the text second, so message
    // k, counted from 0, sits at 2k and 2k+1. The 998 surviving old lines, the notice and "newest"
    // make 1000 messages.
    ASSERT_EQ(shown.size(), 2u * 1000u);
    EXPECT_EQ(shown[2 * 997 + 1], "\xC0 line 998");
    EXPECT_EQ(shown[2 * 998], "Automated System, Gabblery.");
    EXPECT_EQ(shown[2 * 998 + 1], "\xC0 Lines for you were lost: all 999 message slots were full.");
    EXPECT_EQ(shown[2 * 999 + 1], "\xC0 newest");
    // Room again: later lines come without the notice.
    line.sent.clear();
    deliver_message("1", "Cy", "Rome", "after");
    collect_messages();
    EXPECT_EQ(transcript(), "Cy, Rome.\n\xC0 after\n");
    // An empty directory shows that the scan removed the marker of the loss as well as the
    // messages; a marker left there could bring the notice back.
    EXPECT_TRUE(names().empty());
}

// Line 6 does not hide a node that is there: BBS packages that number nodes
// by connection run nodes above it.
TEST_F(MessageFiles, PostGoesToEveryOtherOnLineNodeAboveTheHighestToo) {
    const struct {
        const char* name;
        int own;
        // An empty location is written to the message as "Local Logon", which the byte comparison
        // below relies on.
        std::string location;
        std::int16_t highest;
        std::set<std::string> expected;  // message files afterwards
    } cases[] = {
        {"middle node", 2, "Cape Town", 4, {"Msg1.1", "Msg4.1", "Msg5.1"}},
        {"own node is the highest", 4, "", 4, {"Msg1.1", "Msg2.1", "Msg5.1"}},
        {"own node above the highest", 5, "Cape Town", 2, {"Msg1.1", "Msg2.1", "Msg4.1"}},
    };
    for (const auto& c : cases) {
        // A new directory for each row keeps the message files of one case out of the next one's
        // count.
        TempDir d;
        door_config.node_dir = d.prefix();
        // A node gets a message only if its Whoson file exists. Node 3 has none, so no row expects
        // Msg3.1, although 3 is below the highest node in two of them.
        for (int n : {1, 2, 4, 5}) d.write("Whoson." + std::to_string(n), "x\r\n\r\n0\r\n");
        door_config.highest_node = c.highest;
        become(c.own, "Ann", c.location);
        post_to_all_nodes("hi all");
        std::set<std::string> messages;
        for (const auto& e : std::filesystem::directory_iterator(d.path))
            if (e.path().filename().string().rfind("Msg", 0) == 0) messages.insert(e.path().filename().string());
        EXPECT_EQ(messages, c.expected) << c.name;
        for (const std::string& m : messages) {
            // Binary mode keeps the CR LF pairs as they are on disk, so the line ends are checked
            // too.
            std::ifstream in(d.path / m, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(bytes,
                      "Ann\r\n" + (c.location.empty() ? std::string("Local Logon") : c.location) + "\r\nhi all\r\n")
                << c.name;
        }
    }
}

TEST_F(MessageFiles, ScanShowsInSlotOrderAndDeletesWhatItShows) {
    go_remote();
    dir.write("Msg1.7", "Cy\r\nOslo\r\nseventh\r\n");
    dir.write("msg1.2", "Bob\r\n\r\nsecond\r\n");
    dir.write("Msg1.1", "Bob\r\nLocal Logon\r\nfirst\r\n");
    // By slot 40 the walk has met 36 free slots, far more than fifteen; the message is shown only
    // because the scan knows a file lies above the gap.
    dir.write("Msg1.40", "Cy\r\nOslo\r\nbehind a gap\r\n");
    dir.write("Msg2.1", "for node 2\r\n\r\n\r\n");
    dir.write("Msg1.x", "no slot\r\n\r\n\r\n");
    // A slot number with a leading zero is not a slot, so this file must be neither shown as slot
    // 3 nor deleted.
    dir.write("Msg1.03", "not slot 3\r\n\r\n\r\n");
    collect_messages();
    EXPECT_EQ(transcript(), "Bob, Local Logon.\n\xC0 first\n"
                            "Bob.\n\xC0 second\n"  // no origin: no comma either
                            "Cy, Oslo.\n\xC0 seventh\n"
                            "Cy, Oslo.\n\xC0 behind a gap\n");
    EXPECT_EQ(names(), (std::set<std::string>{"Msg2.1", "Msg1.x", "Msg1.03"}));
}

// A message fills two screen rows, so the second one is on rows 3 and 4. Names and origins are in
// colour 0E and the punctuation between them in 0F. The expected text has no trailing blank,
// although the text line in the file ends with one.
TEST_F(MessageFiles, MessageRowsAndColours) {
    dir.write("Msg1.1", "Automated System\r\nGabblery\r\nBob has just entered CHAT Mode ... \r\n");
    dir.write("Msg1.2", "Bob\r\nOslo");  // short file: the text line reads empty
    collect_messages();
    EXPECT_EQ(runs(1), "{0E}Automated System{0F}, {0E}Gabblery{0F}.");
    EXPECT_EQ(runs(2), "{0E}\xC0 {0F}Bob has just entered CHAT Mode ...");
    EXPECT_EQ(row_text(3), "Bob, Oslo.");
    EXPECT_EQ(runs(4), "{0E}\xC0");  // "└ " and nothing after it
}

TEST_F(MessageFiles, ControlBytesFromOtherCallersAreShownAsDots) {
    go_remote();
    dir.write("Msg1.1", "Ev\x1b[2Jil\r\nHome\x07\r\nclear\x1b[H\x7f\x01!\r\n");
    collect_messages();
    // Each control byte becomes one dot and the printable rest of a sequence stays: ESC [2J turns
    // into ".[2J". The second dot after "Home" is the full stop that ends the row.
    EXPECT_EQ(transcript(), "Ev.[2Jil, Home..\n\xC0 clear.[H..!\n");
    // The only escape sequences the caller got are the door's own colours.
    const std::string& sent = line.sent;
    for (std::size_t at = sent.find('\x1b'); at != std::string::npos; at = sent.find('\x1b', at + 1)) {
        const std::size_t end = sent.find('m', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(sent.substr(at, 4), "\x1b[0;");
        // The search starts behind ESC and the bracket; the first byte that is neither a digit nor
        // a semicolon must be the closing m, which rules out cursor and clear sequences.
        EXPECT_EQ(sent.find_first_not_of("0123456789;", at + 2), end) << sent.substr(at, 12);
    }
    EXPECT_EQ(sent.find_first_of(std::string("\x07\x7f\x01", 3)), std::string::npos);
}

// A kick order needs the sender marker as origin and the order marker as text, both matched
// exactly: one extra space at the end makes it an ordinary line that is shown.
TEST_F(MessageFiles, OnlyBothMarkersMakeAKickOrder) {
    const struct {
        std::string origin, text;
        bool kicks;
    } cases[] = {
        {std::string(kick_sender_marker), std::string(kick_order_marker), true},
        {std::string(kick_sender_marker), "hello", false},
        {"Cape Town", std::string(kick_order_marker), false},
        {std::string(kick_sender_marker), std::string(kick_order_marker) + " ", false},
    };
    for (const auto& c : cases) {
        // The screen starts blank for each row; otherwise the notice from the first, kicking case
        // would still be found in the later ones.
        screen() = platform::Screen{};
        platform::screen_set_window(screen(), 1, 1, 80, 23);
        dir.write("Msg1.1", "Bob\r\n" + c.origin + "\r\n" + c.text + "\r\n");
        bool ended = false;
        try {
            // Under the fixture the end of the program arrives as a Halted exception, which lets
            // the test go on after a kick and read the exit code.
            collect_messages();
        } catch (const Halted& h) {
            ended = true;
            EXPECT_EQ(h.code, 0);
        }
        EXPECT_EQ(ended, c.kicks) << c.origin << " / " << c.text;
        EXPECT_EQ(screen_text().find("You have been kicked off") != std::string::npos, c.kicks);
        // The file must be gone in the kicking case too, so the scan has to delete the order
        // before it ends the program.
        EXPECT_FALSE(dir.has("Msg1.1"));
    }
}

TEST_F(MessageFiles, KickShapedLinesAreNeverDelivered) {
    // A drop file may give a location equal to the sender marker.
    online(2, "Bob");
    become(1, "Ann", std::string(kick_sender_marker));
    post_to_all_nodes(kick_order_marker);
    EXPECT_FALSE(dir.has("Msg2.1"));
    // A refused line gives false and leaves no file. The refusal depends on both markers together:
    // the same origin with ordinary text is delivered further down.
    EXPECT_FALSE(deliver_message("2", "Ann", kick_sender_marker, kick_order_marker));
    EXPECT_FALSE(dir.has("Msg2.1"));
    post_to_all_nodes("just a line");
    EXPECT_EQ(read("Msg2.1"), "Ann\r\n" + std::string(kick_sender_marker) + "\r\njust a line\r\n");
    // The order takes its own path past that refusal and uses the normal slot search, landing in
    // slot 2 because the line above holds slot 1.
    deliver_kick_order("2");
    EXPECT_EQ(read("Msg2.2"),
              "Ann\r\n" + std::string(kick_sender_marker) + "\r\n" + std::string(kick_order_marker) + "\r\n");
}

TEST_F(MessageFiles, KickedOffScreenAndTheEnding) {
    // The exit steps have to be on the chain before the scan runs, since the kick ends the program
    // from inside collect_messages and the clean-up is checked afterwards.
    platform::exit_chain_push(door_exit_steps);
    become(2, "Bob", "Oslo");
    online(2, "Bob");
    online(1, "Ann");
    dir.write("Msg2.1", "Ann\r\n" + std::string(kick_sender_marker) + "\r\n" + std::string(kick_order_marker) + "\r\n");
    // The order in slot 1 ends the scan, so this message is never displayed; the exit steps still
    // remove its file.
    dir.write("Msg2.2", "Ann\r\nCape Town\r\nnever shown\r\n");
    dir.write("Msg1.1", "for Ann\r\n\r\n\r\n");
    EXPECT_EQ(ending_of([] { collect_messages(); }), 0);
    EXPECT_EQ(runs(1), "{0F}" + std::string(70, '\xC4'));
    EXPECT_EQ(row_text(2).substr(28), "  You have been kicked off");
    EXPECT_EQ(runs(3).substr(runs(3).find("{0E}")), "{0E}  Gabblery by a System");
    EXPECT_EQ(row_text(4).substr(28), "  Operator.");
    EXPECT_EQ(screen().at(2, 4).attr, 0x08);
    EXPECT_EQ(runs(5), "{0F}" + std::string(70, '\xC4'));
    EXPECT_EQ(screen_text().find("never shown"), std::string::npos);
    EXPECT_NE(screen_text().find("Returning you to the BBS ..."), std::string::npos);
    // The exit steps removed the own node's files and nothing else.
    EXPECT_EQ(names(), (std::set<std::string>{"Whoson.1", "Msg1.1"}));
}

// Several processes post to one node while it scans: every message arrives
// once, whole, however the slots were raced for.
// Eight sender processes post 500 lines each to one recipient that scans as
// chat mode does. Every line must arrive once, whole; the lowest-free-slot
// rule lets some overtake others, which is counted, as is the backlog.
TEST_F(MessageFiles, ConcurrentSendersLoseNothingAndDuplicateNothing) {
    go_remote();
    become(2, "Bob", "Oslo");
    constexpr int senders = 8, each = 500;
    std::vector<pid_t> children;
    for (int s = 0; s < senders; ++s) {
        const pid_t pid = ::fork();
        // The child must leave through _exit on every path. Returning from here would let it run
        // the rest of the test and the test program's own ending a second time. An exception
        // becomes status 1, which the parent checks after waiting.
        if (pid == 0) {
            int code = 0;
            try {
                for (int i = 0; i < each; ++i) {
                    deliver_message("2", "sender" + std::to_string(s), "Here", "line " + std::to_string(i));
                    ::usleep(2000);  // paced: the backlog stays far below 999 slots
                }
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    std::map<std::string, std::vector<int>> got;  // sender -> line numbers in arrival order
    int received = 0;
    // The transcript keeps growing over the scans and is split anew each time; this index
    // remembers where reading stopped, so no line is counted twice by the test itself.
    std::size_t parsed = 0;
    std::size_t backlog_peak = 0;
    auto take_in = [&] {
        // The names are taken before the scan, because the scan deletes the files it shows.
        const std::set<std::string> before = names();
        backlog_peak = std::max(backlog_peak, static_cast<std::size_t>(std::count_if(
                                                  before.begin(), before.end(),
                                                  [](const std::string& n) { return n.rfind("Msg2.", 0) == 0; })));
        collect_messages();
        const std::vector<std::string> l = lines_of(transcript());
        for (; parsed + 1 < l.size(); parsed += 2) {
            const std::string sender = l[parsed].substr(0, l[parsed].find(','));
            EXPECT_EQ(l[parsed], sender + ", Here.");
            EXPECT_EQ(l[parsed + 1].rfind("\xC0 line ", 0), 0u) << l[parsed + 1];
            // The offset 7 skips the corner byte, a space, "line" and another space, leaving the
            // number.
            got[sender].push_back(std::atoi(l[parsed + 1].c_str() + 7));
            ++received;
        }
    };
    // The deadline turns a lost line into a failed count instead of an endless loop.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (received < senders * each && std::chrono::steady_clock::now() < give_up) take_in();
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // With all senders finished, one more scan picks up anything that came after the loop ended,
    // including surplus copies that would push the count over 4000.
    take_in();
    EXPECT_EQ(received, senders * each);
    int out_of_order = 0;
    for (const auto& [sender, numbers] : got) {
        std::set<int> unique(numbers.begin(), numbers.end());
        EXPECT_EQ(unique.size(), numbers.size()) << sender << " got a line twice";
        EXPECT_EQ(unique, range(0, each - 1)) << sender;
        // Counts each step down in a sender's numbers: 4, 6, 5 adds one. This happens when the
        // scan frees a low slot and a later line takes it while an earlier one waits higher up.
        // The figure is reported, not asserted.
        for (std::size_t i = 1; i < numbers.size(); ++i) out_of_order += numbers[i] < numbers[i - 1];
    }
    EXPECT_EQ(got.size(), static_cast<std::size_t>(senders));
    // At 999 waiting files a delivery would replace slot 999 and lose a line, so the counts above
    // mean something only while the backlog stays below that.
    EXPECT_LT(backlog_peak, 999u);
    RecordProperty("out_of_order", out_of_order);
    RecordProperty("backlog_peak", static_cast<int>(backlog_peak));
    std::printf("%d lines: %d arrived behind a later line of their sender; backlog peak %zu files\n", received,
                out_of_order, backlog_peak);
    for (const std::string& n : names()) EXPECT_EQ(n.rfind("Msg2.", 0), std::string::npos) << n << " left behind";
}

}  // namespace
