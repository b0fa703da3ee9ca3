// Entries that another local user can plant in the node directory, under
// the names of node files, run through the door's real readers: the list of
// users, a posting, a conference announcement, the scan of the own slots
// and the own node's sweep. None may show another file's bytes, end or
// block the door, or move or delete what was planted.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/conferences.hpp"
#include "app/message_files.hpp"
#include "app/online_lists.hpp"
#include "app/presence.hpp"
#include "app/public_line.hpp"
#include "chat_fixture.hpp"

namespace {

namespace fs = std::filesystem;

const std::string secret = "SECRET-BYTES-OF-ANOTHER-FILE";

struct Planted {
    const char* name;
    // Plants the entry at `at`; false when this host cannot make one.
    std::function<bool(const fs::path& at, const fs::path& secret_file, std::vector<int>& fds)> plant;
};

const Planted planted[] = {
    {"link to a secret file",
     [](const fs::path& at, const fs::path& s, std::vector<int>&) {
         fs::create_symlink(s, at);
         return true;
     }},
    {"link to /dev/zero",
     [](const fs::path& at, const fs::path&, std::vector<int>&) {
         fs::create_symlink("/dev/zero", at);
         return true;
     }},
    {"FIFO without a writer",
     [](const fs::path& at, const fs::path&, std::vector<int>&) { return ::mkfifo(at.c_str(), 0666) == 0; }},
    {"FIFO held open with a writer",
     [](const fs::path& at, const fs::path&, std::vector<int>& fds) {
         if (::mkfifo(at.c_str(), 0666) != 0) return false;
         const int fd = ::open(at.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
         if (fd < 0) return false;
         fds.push_back(fd);
         return ::write(fd, (secret + "\r\n").data(), secret.size() + 2) > 0;
     }},
    {"directory",
     [](const fs::path& at, const fs::path&, std::vector<int>&) {
         fs::create_directory(at);
         std::ofstream(at / "inside") << secret;
         return true;
     }},
    {"character device",
     [](const fs::path& at, const fs::path&, std::vector<int>&) {
         return ::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;  // /dev/zero's numbers
     }},
};

// Where a planted entry stands: another node's presence and conference
// files, and a slot of the own node's messages.
const char* const places[] = {"Whoson.2", "Confon.2", "Msg1.1", "Whoson.1"};

class HostileNodeFiles : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        go_remote();
        secret_dir_.emplace();
        secret_file = secret_dir_->path / "secret";
        std::ofstream(secret_file) << secret << "\r\n" << secret << "\r\n" << secret << "\r\n";
    }
    void TearDown() override {
        for (int fd : fds) ::close(fd);
        ChatFixture::TearDown();
    }

    // Every reader of node files once, as node 1 with node 3 on-line.
    void run_every_reader() {
        online(3, "Cy", "Rome", "2400");
        type_keys(" ");
        list_all_users();
        presence_read(presence_file_name(2));
        post_to_all_nodes("hello");
        announce_to_conference("Ann has joined");
        collect_messages();
        node_files_sweep();
    }

    static fs::file_type type_of(const fs::path& p) { return fs::symlink_status(p).type(); }

    std::optional<TempDir> secret_dir_;
    fs::path secret_file;
    std::vector<int> fds;
};

TEST_F(HostileNodeFiles, NothingLeakedNothingEndedNothingMoved) {
    for (const Planted& p : planted) {
        for (const char* place : places) {
            SCOPED_TRACE(std::string(p.name) + " as " + place);
            for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
            line.sent.clear();
            const fs::path at = dir.path / place;
            if (!p.plant(at, secret_file, fds)) {
                if (errno == EPERM) continue;  // a device needs privileges this run lacks
                ADD_FAILURE() << "cannot plant: " << std::strerror(errno);
                continue;
            }
            const fs::file_type type = type_of(at);
            try {
                run_every_reader();
            } catch (const Halted& h) {
                ADD_FAILURE() << "the door ended with " << h.code;
            }
            EXPECT_EQ(line.sent.find("SECRET"), std::string::npos);
            EXPECT_EQ(screen_text().find("SECRET"), std::string::npos);
            EXPECT_EQ(type_of(at), type) << "moved or replaced";
            EXPECT_TRUE(fs::exists(secret_file));
            // A name that is no node file is no node: nothing was posted there.
            if (std::string(place) == "Whoson.2" || std::string(place) == "Confon.2") {
                EXPECT_FALSE(fs::exists(dir.path / "Msg2.1"));
            }
            // Only the door's own hidden drafts could be left, and none is.
            for (const auto& e : fs::directory_iterator(dir.path))
                EXPECT_NE(e.path().filename().string().rfind(".gabblery-", 0), 0u) << e.path();
            // Node 3 was listed and posted to: the readers went on.
            EXPECT_NE(line.sent.find("Cy"), std::string::npos);
            EXPECT_TRUE(fs::exists(dir.path / "Msg3.1"));
        }
    }
}

// Slot 999 of an on-line node holds what a neighbour planted there, and
// every other slot a message: no sender may replace it. A post and a
// private line skip that node, report it once and go on to the others;
// what was planted stays as it was.
TEST_F(HostileNodeFiles, ABlockedLastSlotSkipsItsNodeAndIsReportedOnce) {
    struct Case {
        std::string name;
        std::function<bool(const fs::path&)> plant;
        bool directories = false;  // in every other slot too
    };
    std::vector<Case> cases = {{"999 directories", [](const fs::path& at) { return fs::create_directory(at); }, true}};
    for (const Planted& p : planted)
        cases.push_back({p.name, [this, &p](const fs::path& at) { return p.plant(at, secret_file, fds); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own: the door reports a blocked slot once for
        // the whole of its run.
        TempDir d;
        door_config.node_dir = d.prefix();
        syslog_lines().clear();
        for (int s = 1; s <= 998; ++s) {
            const fs::path at = d / ("Msg2." + std::to_string(s));
            if (c.directories)
                fs::create_directory(at);
            else
                std::ofstream(at) << "old\r\n\r\n\r\n";
        }
        const fs::path at = d / "Msg2.999";
        if (!c.plant(at)) {
            if (errno == EPERM) continue;
            ADD_FAILURE() << "cannot plant: " << std::strerror(errno);
            continue;
        }
        const fs::file_type type = type_of(at);
        d.write("Whoson.2", "Bob\r\n\r\n0\r\n");
        d.write("Whoson.3", "Cy\r\n\r\n0\r\n");
        const LiveNode bob(d.file("Whoson.2")), cy(d.file("Whoson.3"));
        try {
            post_to_all_nodes("one");
            deliver_message("2", "Ann", "Cape Town", "two");
            post_to_all_nodes("three");
        } catch (const Halted& h) {
            ADD_FAILURE() << "the door ended with " << h.code;
        }
        EXPECT_EQ(type_of(at), type) << "moved or replaced";
        std::ifstream in3(d / "Msg3.2", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in3), {}), "Ann\r\nCape Town\r\nthree\r\n");
        ASSERT_EQ(syslog_lines().size(), 1u);
        EXPECT_NE(syslog_lines()[0].find("Message slot '" + d.file("Msg2.999") + "'"), std::string::npos)
            << syslog_lines()[0];
    }
}

// A huge presence file is a regular file: it counts, and is read only as
// far as a node file can reach, with its fields cut to the widths the door
// writes.
TEST_F(HostileNodeFiles, HugeFileAndLongFieldsAreCutToTheDoorsWidths) {
    {
        std::ofstream out(dir.path / "Whoson.2", std::ios::binary);
        out << std::string(255, 'A') << "\r\n" << std::string(255, 'L') << "\r\n" << std::string(255, '9') << "\r\n";
    }
    fs::resize_file(dir.path / "Whoson.2", std::uintmax_t{1} << 34);  // 16 GiB, sparse
    const std::optional<PresenceRecord> r = presence_read(presence_file_name(2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->alias, std::string(25, 'A'));
    EXPECT_EQ(r->location, std::string(255, 'L'));
    EXPECT_EQ(r->speed, std::string(11, '9'));
    type_keys(" ");
    list_all_users();
    // The alias fills its column and leaves the location column in place.
    EXPECT_NE(screen_text().find("  2 ...... " + std::string(25, 'A') + " . L"), std::string::npos) << screen_text();
    EXPECT_EQ(fs::file_size(dir.path / "Whoson.2"), std::uintmax_t{1} << 34);
}

}  // namespace
