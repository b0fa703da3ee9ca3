// A node directory shared with other users of the machine: the rights the
// door's node files are made with, and doors of two Unix users on one
// sticky directory, each a real process of its own user.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/message_files.hpp"
#include "app/presence.hpp"
#include "app/public_line.hpp"
#include "chat_fixture.hpp"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SharedDirectory : public ChatFixture {
protected:
    void TearDown() override {
        ::umask(saved_umask);
        ChatFixture::TearDown();
    }
    mode_t saved_umask = ::umask(022);
};

// Every kind of node file the door writes: its presence file, a line in a
// free slot, a line that replaces slot 999, and the mark of lost lines.
TEST_F(SharedDirectory, NodeFilesGiveOthersNoRightsAndTheGroupWhatTheUmaskGives) {
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0640}, {002, 0660}, {077, 0600}, {0, 0660}};
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
        ::umask(c.umask);
        presence_write();
        online(2, "Bob");
        post_to_all_nodes("hello");
        for (int s = 1; s <= 999; ++s) dir.write("Msg3." + std::to_string(s), "old\r\n\r\n\r\n");
        deliver_message("3", "Ann", "Cape Town", "newest");
        for (const std::string name : {"Whoson.1", "Msg2.1", "Msg3.999"})
            EXPECT_EQ(mode_of(dir / name), c.mode) << name;
        EXPECT_EQ(mode_of(node_hidden_prefix("3") + "lost"), c.mode);
    }
}

// Runs `f` in a child process as `uid`:`gid` with umask `mask`; gives what
// it returned, or "ended N" when the door ended with N.
std::string as_user(uid_t uid, gid_t gid, mode_t mask, const std::function<std::string()>& f) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            result = std::string("cannot become the user: ") + std::strerror(errno);
        } else {
            ::umask(mask);
            try {
                result = f();
            } catch (const Halted& h) {
                result = "ended " + std::to_string(h.code);
            }
        }
        for (std::size_t done = 0; done < result.size();) {
            const ssize_t n = ::write(out[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

constexpr uid_t sender_uid = 65534, recipient_uid = 65533;
constexpr gid_t shared_gid = 65534, recipient_own_gid = 65533;

// Doors of two users on a sticky directory that everyone may write
// (1777): what one leaves in the other's slots, the other may read but
// never delete or replace.
class TwoUsers : public SharedDirectory {
protected:
    void SetUp() override {
        SharedDirectory::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "two users' doors need root to start them";
        fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
        become(2, "Bob", "Oslo");
        go_remote();
    }
    // What the recipient on node 2 gets of one step, and what it reported.
    std::string recipient(const std::function<void()>& step, gid_t gid = shared_gid) {
        return as_user(recipient_uid, gid, 002, [&] {
            line.sent.clear();
            step();
            std::string got = transcript();
            for (const std::string& l : syslog_lines()) got += "report: " + l.substr(l.find("node")) + "\n";
            return got;
        });
    }
    void send(int node, const std::string& text, mode_t mask = 002) {
        const std::string r = as_user(sender_uid, shared_gid, mask, [&] {
            become(1, "Ann", "Cape Town");
            deliver_message(std::to_string(node), "Ann", "Cape Town", text);
            return std::string("sent");
        });
        ASSERT_EQ(r, "sent");
    }
};

TEST_F(TwoUsers, AMessageTheRecipientCannotDeleteIsShownOnceAndLeft) {
    send(2, "first");
    // Slot 999 is the one a take moves aside, which the directory refuses too.
    for (int s = 2; s <= 998; ++s) dir.write("Msg2." + std::to_string(s), "");
    send(2, "second");
    for (int s = 2; s <= 998; ++s) fs::remove(dir / ("Msg2." + std::to_string(s)));
    ASSERT_TRUE(dir.has("Msg2.999"));
    // Three scans in one door: each message once, each reported once.
    const std::string got = recipient([] {
        collect_messages();
        collect_messages();
        collect_messages();
    });
    EXPECT_EQ(lines_of(got).size(), 6u) << got;
    EXPECT_NE(got.find("Ann, Cape Town.\n\xC0 first\nAnn, Cape Town.\n\xC0 second\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("first", got.find("first") + 1), std::string::npos) << got;
    EXPECT_NE(got.find("report: node 2: \xE2\x96\xA0 Cannot delete message file '" + dir.file("Msg2.1") +
                       "' (Operation not permitted)"),
              std::string::npos)
        << got;
    EXPECT_TRUE(dir.has("Msg2.1"));
    EXPECT_TRUE(dir.has("Msg2.999"));
}

TEST_F(TwoUsers, ANodeStartsAndEndsOverAnotherUsersMessagesAndShowsThemNot) {
    send(2, "stale");
    send(2, "stale too");
    const std::string got = recipient([] {
        node_files_sweep();
        collect_messages();
        node_files_sweep();
    });
    EXPECT_EQ(got.find("ended"), std::string::npos) << got;
    EXPECT_EQ(got.find("stale"), std::string::npos) << got;
    EXPECT_EQ(lines_of(got).size(), 2u) << got;  // a report for each file, once
    EXPECT_TRUE(dir.has("Msg2.1"));
    EXPECT_TRUE(dir.has("Msg2.2"));
}

// A sender of another group with umask 022: the recipient may not even
// read the line. It is reported once, and the node goes on.
TEST_F(TwoUsers, AMessageTheRecipientMayNotReadIsReportedOnce) {
    send(2, "private", 022);
    const std::string got = recipient(
        [] {
            collect_messages();
            collect_messages();
        },
        recipient_own_gid);
    EXPECT_EQ(got, "report: node 2: \xE2\x96\xA0 Cannot read message file '" + dir.file("Msg2.1") +
                       "' (Permission denied): it is left in its slot\n");
}

// Slot 999 another user's, the rest taken: the sender skips the node.
TEST_F(TwoUsers, ASlotNotTheSendersToReplaceSkipsItsNode) {
    for (int s = 1; s <= 998; ++s) dir.write("Msg2." + std::to_string(s), "old\r\n\r\n\r\n");
    send(2, "held by the first user");
    const std::string r = as_user(recipient_uid, shared_gid, 002, [this] {
        become(3, "Cy", "Rome");
        online(2, "Bob");
        online(1, "Ann");
        post_to_all_nodes("one");
        post_to_all_nodes("two");
        std::string got = read("Msg2.999") + "|" + read("Msg1.2");
        for (const std::string& l : syslog_lines()) got += "|" + l.substr(l.find("node"));
        return got;
    });
    EXPECT_EQ(
        r, "Ann\r\nCape Town\r\nheld by the first user\r\n|Cy\r\nRome\r\ntwo\r\n|node 3: \xE2\x96\xA0 Message slot '" +
               dir.file("Msg2.999") +
               "' cannot be replaced (Operation not permitted): lines for its node are skipped while it is there");
}

}  // namespace
