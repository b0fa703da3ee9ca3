// The sysop's commands beside running doors: `gabblery who` lists the live
// nodes and `gabblery post` puts a line into the chat, against doors in chat
// mode and at the main menu, a door killed without its exit steps (a
// ghost), hostile entries in the node directory and a read-only one; F4's
// broadcast from a node's console and the chat_log transcript two nodes
// write, for callers of both dialects.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chat_nodes.hpp"
#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What one finished command left behind. Output and error stay apart so that a test can demand the
// exact standard output and yet look for just a part of an error message.
struct Ran {
    ExitStatus status;
    std::string out;
    std::string err;
};

// `gabblery ARGS` to its end, its standard output and error kept apart.
Ran gabblery(const std::vector<std::string>& args) {
    TempDir scratch;
    const fs::path out = scratch / "out", err = scratch / "err";
    // Both files must exist before the child starts: the open below has no O_CREAT and would fail
    // on a missing file.
    write_file(out, "");
    write_file(err, "");
    const int out_fd = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
    ChildSetup s;
    s.args = args;
    // Standard error is collected through the terminal path, standard output through the
    // descriptor in stdio; that is what keeps the two texts apart.
    s.tty = err.string();
    s.stdio = out_fd;
    Ran r;
    {
        DoorChild child(s);
        // There is no terminal to serve here, so the wait's callback just sleeps, at most 10 ms at
        // a time, and the child's end is noticed soon.
        r.status = child.wait_exit(default_timeout_ms, [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
        });
    }
    ::close(out_fd);
    // Read by path and after the child has ended, so the text is complete and the file position
    // the child left in out_fd plays no part.
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// Newline is the one control character allowed; tab, carriage return, ESC and DEL all count. The
// cast matters where char is signed: the UTF-8 byte 0xE2 would be -30 there and pass for a control
// character.
bool raw_controls(const std::string& s) {
    for (char c : s)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

// The table's row of node `n`, empty when it is not listed.
std::string row_of(const std::string& table, int n) {
    // The number is right-aligned in four columns with two blanks behind it: node 7 gives "   7
    // ", node 12 "  12  ". This fits numbers of one or two digits.
    const std::string start = std::string(n < 10 ? "   " : "  ") + std::to_string(n) + "  ";
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        const std::string row = table.substr(at, end - at);
        if (row.starts_with(start)) return row;
        // A last row without a newline has been taken whole by substr. Going on would set at to
        // npos + 1, which wraps to 0, and search the table again without end.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // An empty row also fails a caller's starts_with, so a missing node shows up there as a failed
    // expectation.
    return {};
}

// A mount for the length of a test.
struct ReadOnlyBind {
    fs::path at;
    // True only while the read-only mount stands; the destructor unmounts on nothing else.
    bool made = false;
    explicit ReadOnlyBind(const fs::path& dir) : at(dir) {
        // Binding the directory onto itself makes it a mount of its own, so the read-only flag can
        // be set for this path without touching the file system around it.
        made = ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
        // Linux ignores MS_RDONLY on the call that makes a bind mount; it takes a second call, a
        // remount, to apply it.
        if (made && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(dir.c_str(), MNT_DETACH);
            // The bind is already undone here, so the destructor must not unmount a second time.
            made = false;
        }
    }
    ~ReadOnlyBind() {
        // MNT_DETACH takes the mount away even while a running door still has files open below it;
        // a plain unmount would fail as busy.
        if (made) ::umount2(at.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path again when it is destroyed.
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;
};

struct SysopCommands : ChatNodes {
    // Node 1's door.cfg serves the commands: the same node directory.
    std::string cfg() {
        const fs::path p = site.dir / "node1" / "door.cfg";
        // In a test that has started no node 1 the file is not there yet; options_for is called
        // for the configuration it leaves behind, and its result is dropped.
        if (!fs::exists(p)) options_for(1);
        return p.string();
    }
};

TEST_F(SysopCommands, WhoListsLiveDoorsAndPostReachesThoseInChatMode) {
    enter_chat(1);
    enter_chat(2);
    enter_main_menu(3);

    const Ran who = gabblery({"who", cfg()});
    ASSERT_TRUE(exited_with(who.status, 0)) << who.err;
    // The columns are node, alias, in chat, idle minutes and location. Comparing only the start
    // leaves the rest of the row open.
    EXPECT_TRUE(row_of(who.out, 1).starts_with("   1  Countess                  yes      0  Town 1")) << who.out;
    EXPECT_TRUE(row_of(who.out, 2).starts_with("   2  Amazing Grace             yes      0  Town 2")) << who.out;
    EXPECT_TRUE(row_of(who.out, 3).starts_with("   3  Enigma                    no       0  Town 3")) << who.out;

    const Ran json = gabblery({"who", "--json", cfg()});
    ASSERT_TRUE(exited_with(json.status, 0)) << json.err;
    // Compared whole, so the order of the fields, the bare numbers and booleans and the closing
    // newline are all fixed for scripts that read it.
    EXPECT_EQ(json.out,
              "{\"nodes\":["
              "{\"node\":1,\"alias\":\"Countess\",\"location\":\"Town 1\",\"in_chat\":true,\"idle_minutes\":0},"
              "{\"node\":2,\"alias\":\"Amazing Grace\",\"location\":\"Town 2\",\"in_chat\":true,"
              "\"idle_minutes\":0},"
              "{\"node\":3,\"alias\":\"Enigma\",\"location\":\"Town 3\",\"in_chat\":false,"
              "\"idle_minutes\":0}]}\n");

    // Without --node the post goes by chat mode: nodes 1 and 2 count, node 3 does not.
    const Ran post = gabblery({"post", "The BBS goes down at midnight", cfg()});
    ASSERT_TRUE(exited_with(post.status, 0)) << post.err;
    EXPECT_EQ(post.out, "Delivered to 2 nodes.\n");
    for (int n : {1, 2}) {
        ASSERT_TRUE(node(n).door->wait_for(node(n).term, "The BBS goes down at midnight")) << n;
        EXPECT_TRUE(node(n).term.contains("Automated System, Gabblery.")) << node(n).term.dump();
    }
    EXPECT_FALSE(has_message_for(3)) << "node 3 is at the main menu";

    // One node by number, whatever it is doing, from another sender.
    const Ran one = gabblery({"post", "--node", "3", "--from", "Night Cron", "Time for the backup", cfg()});
    ASSERT_TRUE(exited_with(one.status, 0)) << one.err;
    EXPECT_EQ(one.out, "Delivered to 1 node.\n");
    // The message has waited in the node directory. Key 3 takes the caller from the main menu into
    // chat mode, where it is shown; the last table below therefore has "yes" for Enigma.
    node(3).term.send("3");
    ASSERT_TRUE(node(3).door->wait_for(node(3).term, "Time for the backup")) << node(3).term.dump();
    EXPECT_TRUE(node(3).term.contains("Night Cron, Gabblery.")) << node(3).term.dump();
    // Gives node 1 time to show a stray message, without which the check for its absence would
    // prove little.
    node(1).door->settle();
    EXPECT_FALSE(node(1).term.contains("Time for the backup"));

    // Node 2 goes back to the main menu; node 1's caller last typed seven
    // minutes ago, as its doing file's time says.
    node(2).term.send("/");
    ASSERT_TRUE(node(2).door->wait_for(node(2).term, "Choice >"));
    node(2).term.send("q");
    ASSERT_TRUE(node(2).door->wait_for(node(2).term, "Please enter your choice"));
    // 7 * 60 + 10 is 430 seconds, which counts as 7 whole minutes. The ten extra seconds keep the
    // age clear of the 6-minute side, and 50 more remain before it would become 8.
    fs::last_write_time(site.node_dir / ".gabblery-1-doing",
                        fs::file_time_type::clock::now() - std::chrono::seconds(7 * 60 + 10));
    const Ran later = gabblery({"who", cfg()});
    EXPECT_TRUE(row_of(later.out, 1).starts_with("   1  Countess                  yes      7")) << later.out;
    EXPECT_TRUE(row_of(later.out, 2).starts_with("   2  Amazing Grace             no       0")) << later.out;
    EXPECT_TRUE(row_of(later.out, 3).starts_with("   3  Enigma                    yes      0")) << later.out;
}

TEST_F(SysopCommands, AGhostIsNeverListedNorPostedTo) {
    enter_chat(1);
    enter_chat(2);
    // SIGKILL cannot be caught, so none of the door's exit steps run and its presence file is left
    // over.
    node(2).door->kill(SIGKILL);
    // The process must be gone before the commands look for it.
    node(2).door->wait_exit();
    ASSERT_TRUE(fs::exists(site.node_dir / "Whoson.2")) << "the ghost's presence file stays";

    const Ran who = gabblery({"who", cfg()});
    ASSERT_TRUE(exited_with(who.status, 0)) << who.err;
    EXPECT_FALSE(row_of(who.out, 1).empty()) << who.out;
    EXPECT_TRUE(row_of(who.out, 2).empty()) << who.out;
    const Ran json = gabblery({"who", "--json", cfg()});
    EXPECT_EQ(json.out.find("\"node\":2"), std::string::npos) << json.out;

    const Ran post = gabblery({"post", "anyone there", cfg()});
    ASSERT_TRUE(exited_with(post.status, 0)) << post.err;
    EXPECT_EQ(post.out, "Delivered to 1 node.\n");
    EXPECT_FALSE(has_message_for(2));
    // Naming the node does not get round the check for a live door. The answer is an ordinary one,
    // on standard output with code 1, unlike a usage error's code 2.
    const Ran to_ghost = gabblery({"post", "--node", "2", "anyone there", cfg()});
    EXPECT_TRUE(exited_with(to_ghost.status, 1));
    EXPECT_EQ(to_ghost.out, "Node 2 is not on-line.\n");
}

TEST_F(SysopCommands, HostileEntriesNeitherHangNorReachTheOutput) {
    enter_chat(1);
    const fs::path dir = site.node_dir;
    // Opening a FIFO to read blocks until somebody writes, so a command that simply opened each
    // entry would hang here.
    ASSERT_EQ(::mkfifo((dir / "Whoson.4").c_str(), 0644), 0);
    // The link leads to a valid presence file; followed, it would list Countess a second time, as
    // node 5.
    fs::create_symlink(dir / "Whoson.1", dir / "Whoson.5");
    fs::create_directory(dir / "Whoson.6");
    // Planted by hand, with no door behind it: fresh, it may be a door on
    // another view of the directory; ten minutes old, it is none.
    write_file(dir / "Whoson.7", "Ev\x1b[2Jil \"q\" \\\r\n\x07Here\x7F\r\n2400\r\n");
    write_file(dir / "Whoson.8", "Stale\r\n\r\n0\r\n");
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    // Set after the write, which would otherwise make the file fresh again.
    fs::last_write_time(dir / "Whoson.8", old);
    // This puts node 7 in chat mode, so it is among the recipients of the post below although no
    // door answers for it.
    write_file(dir / ".gabblery-7-doing", "chat mode\r\n");
    // A doing file that is a FIFO says nothing; a slot that is a directory
    // is passed over.
    write_file(dir / "Whoson.9", "Nine\r\n\r\n0\r\n");
    ASSERT_EQ(::mkfifo((dir / ".gabblery-9-doing").c_str(), 0644), 0);
    // Takes the name of a message slot for node 1; the post has to find another one, and "hello"
    // must still reach that caller.
    fs::create_directory(dir / "Msg1.1");

    const Ran who = gabblery({"who", cfg()});
    ASSERT_TRUE(exited_with(who.status, 0)) << who.err;
    EXPECT_FALSE(raw_controls(who.out)) << who.out;
    // In turn the FIFO, the link, the directory and the presence file that is too old.
    for (int n : {4, 5, 6, 8}) EXPECT_TRUE(row_of(who.out, n).empty()) << n << "\n" << who.out;
    // ESC comes out as a dot, which leaves "[2J" as harmless text; quotes and the backslash stay
    // as they are in the table.
    EXPECT_TRUE(row_of(who.out, 7).starts_with("   7  Ev.[2Jil \"q\" \\")) << who.out;
    // With nothing to be learnt from the doing file, chat mode and idle time are both "?". The
    // empty location line is shown as "Local Logon".
    EXPECT_TRUE(row_of(who.out, 9).starts_with("   9  Nine                      ?        ?  Local Logon")) << who.out;

    const Ran json = gabblery({"who", "--json", cfg()});
    ASSERT_TRUE(exited_with(json.status, 0)) << json.err;
    EXPECT_FALSE(raw_controls(json.out)) << json.out;
    // In JSON the control characters become dots too, so BEL and DEL around "Here" give ".Here.",
    // and quotes and the backslash are escaped on top of that.
    EXPECT_NE(json.out.find("{\"node\":7,\"alias\":\"Ev.[2Jil \\\"q\\\" \\\\\",\"location\":\".Here.\","),
              std::string::npos)
        << json.out;

    const Ran post = gabblery({"post", "hello", cfg()});
    ASSERT_TRUE(exited_with(post.status, 0)) << post.err;
    // The three are node 1, node 7 by its doing file, and node 9, which is included because its
    // state is unknown and is named for that reason.
    EXPECT_EQ(post.out, "Delivered to 3 nodes.\nSent also to node(s) 9, whose door does not say whether its caller "
                        "is in chat mode.\n");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "hello"));
    // No door runs for nodes 7 and 9 to pick their messages up, so the files are still there to be
    // found.
    EXPECT_TRUE(fs::exists(dir / "Msg7.1"));
    EXPECT_TRUE(fs::exists(dir / "Msg9.1"));
    // The commands must leave foreign entries in place, neither replacing nor removing them.
    EXPECT_TRUE(fs::is_fifo(dir / "Whoson.4"));
    EXPECT_TRUE(fs::is_symlink(dir / "Whoson.5"));
}

TEST_F(SysopCommands, AReadOnlyNodeDirectoryIsListedButNotPostedInto) {
    enter_chat(1);
    const std::string config = cfg();
    // Mounted only once the door is in chat mode, since the door has to write its own files there
    // first. As a local it is undone at the end of the test, before the fixture goes.
    ReadOnlyBind read_only(site.node_dir);
    // Mounting needs privileges that a test run often lacks, so a refusal skips the test.
    if (!read_only.made) GTEST_SKIP() << "cannot make the directory read-only: " << std::strerror(errno);
    const Ran who = gabblery({"who", config});
    ASSERT_TRUE(exited_with(who.status, 0)) << who.err;
    EXPECT_FALSE(row_of(who.out, 1).empty()) << who.out;
    const Ran post = gabblery({"post", "hello", config});
    // Code 2 with nothing on standard output: no count of deliveries may appear when none was
    // possible.
    EXPECT_TRUE(exited_with(post.status, 2));
    EXPECT_EQ(post.out, "");
    EXPECT_NE(post.err.find("cannot write into the node directory"), std::string::npos) << post.err;
    EXPECT_NE(post.err.find("Read-only file system"), std::string::npos) << post.err;
}

// Full between the test of the directory and the message: the post ends as
// a door does, with one report and the error's code.
TEST_F(SysopCommands, AFullNodeDirectoryEndsThePostWithTheErrorsCode) {
    const fs::path dir = site.dir / "small";
    fs::create_directory(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
    // Declared after the mount has succeeded, so a skipped test unmounts nothing.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir};
    DoorConfig c = site.default_config();
    c.node_dir = dir.string() + "/";
    write_file(site.dir / "small.cfg", c.bytes());
    // Written before the filler, while there is still room. It gives the post a recipient; without
    // one it would end before trying to write a message.
    write_file(dir / "Whoson.2", "Two\r\n\r\n0\r\n");
    std::ofstream filler(dir / "filler", std::ios::binary);
    // Up to 64 blocks of 4096 bytes, 256 KiB for a file system of 64 KiB, so space runs out first.
    // The flush sends each block out at once, and its failure makes the next write fail and ends
    // the loop.
    for (int i = 0; i < 64 && filler.write(std::string(4096, 'x').data(), 4096); ++i) filler.flush();
    filler.close();
    const Ran post = gabblery({"post", "hello", (site.dir / "small.cfg").string()});
    // The exit code is the errno value itself, 28 on Linux, the same number the message carries.
    EXPECT_TRUE(exited_with(post.status, ENOSPC)) << post.err;
    EXPECT_NE(post.err.find("I/O error 28 (No space left on device): cannot write"), std::string::npos) << post.err;
    EXPECT_EQ(post.out, "");
}

TEST_F(SysopCommands, BadCommandLinesAndNobodyToDeliverTo) {
    const std::string config = cfg();
    write_file(site.dir / "bad.cfg", "GAP\r\n");
    const std::string bad_cfg = (site.dir / "bad.cfg").string();
    // A well-formed configuration whose node directory does not exist, which separates that error
    // from a broken file such as bad.cfg.
    DoorConfig gone = site.default_config();
    gone.node_dir = (site.dir / "gone").string() + "/";
    write_file(site.dir / "gone.cfg", gone.bytes());
    const std::string gone_cfg = (site.dir / "gone.cfg").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;  // a part of it
    };
    // Code 2 stands for a command that could not be carried out, with its reason on standard
    // error; 1 for a post that found no recipient; 0 for a list, even an empty one. Lengths are
    // tried just past the limit: 256 characters of text where 255 are allowed, and 26 for a
    // sender's name.
    const Case cases[] = {
        {{"post"}, 2, "", "usage: gabblery post"},
        {{"post", "hello"}, 2, "", "usage: gabblery post"},
        {{"post", "--node", "x", "hello", config}, 2, "", "--node takes a node number"},
        {{"post", "--node", "0", "hello", config}, 2, "", "--node takes a node number"},
        {{"post", "--from"}, 2, "", "--from needs a value"},
        {{"post", "--from", "", "hello", config}, 2, "", "--from takes a name"},
        {{"post", "--from", std::string(26, 'x'), "hello", config}, 2, "", "--from takes a name"},
        {{"post", "   ", config}, 2, "", "there is no text to post"},
        {{"post", "two\nlines", config}, 2, "", "one line"},
        {{"post", "esc\x1b[2J", config}, 2, "", "one line"},
        {{"post", std::string(256, 'x'), config}, 2, "", "longer than 255"},
        {{"post", "hello", (site.dir / "none.cfg").string()}, 2, "", "cannot open"},
        {{"post", "hello", bad_cfg}, 2, "", "Error in configuration file"},
        {{"who"}, 2, "", "usage: gabblery who"},
        {{"who", "--jsn", config}, 2, "", "usage: gabblery who"},
        {{"who", bad_cfg}, 2, "", "Error in configuration file"},
        {{"who", gone_cfg}, 2, "", "cannot read the node directory"},
        {{"post", "hello", gone_cfg}, 2, "", "cannot read the node directory"},
        {{"post", "hello", config}, 1, "Nobody is in chat mode.\n", ""},
        {{"post", "--node", "2", "hello", config}, 1, "Node 2 is not on-line.\n", ""},
        {{"who", config}, 0, "Nobody is on-line.\n", ""},
        {{"who", "--json", config}, 0, "{\"nodes\":[]}\n", ""},
    };
    for (const Case& c : cases) {
        const Ran r = gabblery(c.args);
        std::string shown;
        // Arguments are cut to 30 characters so that the 256-character one does not flood a
        // failure message.
        for (const std::string& a : c.args) shown += " [" + a.substr(0, 30) + "]";
        EXPECT_TRUE(exited_with(r.status, c.code)) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        // An empty c.err is found at position 0 of any string, so those cases leave standard error
        // unchecked.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << ": " << r.err;
    }
    // No door runs in this test, so anything found here would come from one of the commands.
    EXPECT_TRUE(fs::is_empty(site.node_dir)) << "nothing was left in the node directory";
}

// Two nodes write one transcript: public lines, the notices of entering
// chat mode, a private message (who to whom only) and a kick.
TEST_F(SysopCommands, ChatLogGetsEveryLineOfTwoNodes) {
    const fs::path log = site.dir / "chat.log";
    // Set before the first door starts, so that it is in the configuration of both nodes, and in
    // node 1's, which the post below is run with.
    option_lines = "chat_log = " + log.string() + "\r\n";
    enter_chat(1);
    enter_chat(2);
    say(2, "Hello from node two");
    // Each line is awaited on the other node before the next is typed; this fixes the order of the
    // lines in the log, which is compared as a sequence.
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Hello from node two"));
    say(1, "And from node one");
    ASSERT_TRUE(node(2).door->wait_for(node(2).term, "And from node one"));
    node(1).term.send("/");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Choice >"));
    node(1).term.send("s");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Enter Node Number Recipient"));
    node(1).term.send("2\r");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Are the above recipient details correct ?"));
    node(1).term.send("y");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "Message > "));
    node(1).term.send("a secret\r");
    ASSERT_TRUE(node(2).door->wait_for(node(2).term, "a secret"));
    // A fatal failure inside the helper only returns from the helper; the macro makes it end this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(kick(1, 2));
    // Being kicked is a regular end for the door, hence code 0.
    EXPECT_TRUE(exited_with(node(2).door->wait_exit(), 0));
    const Ran post = gabblery({"post", "--from", "Cron", "Backup done", cfg()});
    EXPECT_TRUE(exited_with(post.status, 0)) << post.err;

    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        "node 1 notice: Countess has just entered CHAT Mode ... ",
        "node 2 notice: Amazing Grace has just entered CHAT Mode ... ",
        "node 2 Amazing Grace: Hello from node two",
        "node 1 Countess: And from node one",
        "node 1 Countess sent a private message to node 2 Amazing Grace",
        "node 1 Countess kicked node 2 Amazing Grace",
        "post Cron: Backup done",
    };
    std::vector<std::string> got;
    // Takes only lines closed by a newline; an unfinished one at the end would be missing from
    // got.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        // "YYYY-MM-DD HH:MM:SS " before each.
        const std::string shape = "dddd-dd-dd dd:dd:dd ";
        // Longer than the stamp, not just as long: an entry needs text behind it, and the loop can
        // then index line without running past its end.
        bool stamped = line.size() > shape.size();
        for (std::size_t i = 0; stamped && i < shape.size(); ++i)
            stamped = shape[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
        EXPECT_TRUE(stamped) << line;
        // A line without a proper stamp is kept whole, so it also shows up in the comparison.
        got.push_back(stamped ? line.substr(shape.size()) : line);
    }
    EXPECT_EQ(got, expected) << text;
    EXPECT_EQ(text.find("a secret"), std::string::npos) << "a private message's text";
    EXPECT_FALSE(raw_controls(text));
}

TEST_F(SysopCommands, AChatLogThatCannotBeOpenedIsReportedAndTheChatGoesOn) {
    // The directory above the file does not exist, so the log cannot be created.
    option_lines = "chat_log = " + (site.dir / "no-such-dir" / "chat.log").string() + "\r\n";
    enter_chat(1);
    enter_chat(2);
    say(2, "still chatting");
    ASSERT_TRUE(node(1).door->wait_for(node(1).term, "still chatting"));
    for (int n : {1, 2}) {
        // Searches all the terminal has received, not the present screen, from which the report
        // may be gone and on which a repeat could not be told.
        const std::string& raw = node(n).term.raw();
        const std::string report = "Cannot open the chat log";
        const std::size_t first = raw.find(report);
        EXPECT_NE(first, std::string::npos) << n << ": " << node(n).term.dump();
        // The search resumes one character behind the first find, so any hit is a second report.
        EXPECT_EQ(raw.find(report, first + 1), std::string::npos) << "reported once";
    }
}

// What callers of both dialects see: a post and the sysop's F4 broadcast
// arrive as lines from "Automated System"; the prompt stays on the
// sysop's console.
struct BroadcastSeen : testing::TestWithParam<Dialect> {};

TEST_P(BroadcastSeen, PostAndF4ReachCallersInChatMode) {
    TempDir place;
    const fs::path dir = place / "nodes";
    fs::create_directory(dir);
    const fs::path log = place / "chat.log";
    const std::string logged = "chat_log = " + log.string() + "\r\n";
    // The two doors differ in wiring but share the node directory, the dialect and the log file.
    WiredDoor one(Wiring::stdio, true, {}, 1, dir, GetParam(), logged);
    WiredDoor two(Wiring::tty, true, {}, 2, dir, GetParam(), logged);
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_chat_mode());

    const Ran post = gabblery({"post", "Posted by cron", one.site.config.string()});
    ASSERT_TRUE(exited_with(post.status, 0)) << post.err;
    EXPECT_EQ(post.out, "Delivered to 2 nodes.\n");
    for (WiredDoor* w : {&one, &two}) {
        ASSERT_TRUE(w->both_show("Posted by cron"));
        EXPECT_TRUE(w->caller.view().contains("Automated System, Gabblery.")) << w->caller.view().dump();
    }

    one.sysop.send("\x1bOS");  // F4
    ASSERT_TRUE(one.door->wait_for([&] { return one.sysop.contains("Broadcast to chat:"); })) << one.sysop.dump();
    one.sysop.send("Closing in five minutes\r");
    ASSERT_TRUE(two.both_show("Closing in five minutes"));
    ASSERT_TRUE(one.both_show("Closing in five minutes"));
    // The prompt must be gone from the sysop's screen once the line is sent.
    EXPECT_FALSE(one.sysop.contains("Broadcast to chat:")) << one.sysop.dump();
    EXPECT_FALSE(one.caller.view().contains("Broadcast")) << one.caller.view().dump();
    // The view is only the caller's present screen; the wire holds what was sent, so this also
    // catches a prompt that was drawn and then erased.
    EXPECT_EQ(one.caller.wire().find("Broadcast"), std::string::npos);
    const std::string text = read_file(log);
    EXPECT_NE(text.find(" post Automated System: Posted by cron\n"), std::string::npos) << text;
    // The F4 line is logged as a notice of the node it was typed on, while the command's post has
    // no node number and stands under its sender's name. The leading blank in both patterns is the
    // one that ends the time stamp.
    EXPECT_NE(text.find(" node 1 notice: Closing in five minutes\n"), std::string::npos) << text;
}

// Runs the test once for each dialect, with the dialect's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Dialects, BroadcastSeen, testing::Values(Dialect::ansi_bbs, Dialect::xterm),
                         [](const auto& p) { return dialect_name(p.param); });

}  // namespace
}  // namespace e2e
