// The node directory fails under two chatting doors: it is deleted, its
// file system fills up, or it turns read-only. The door whose caller speaks
// ends with the error's code and one report naming the file it was
// writing, and its caller is told that the chat has stopped, on terminals
// of both dialects.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "line_harness.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string stopped = "The chat has stopped";

// A mount for the length of a test, taken away again at its end.
struct Mount {
    fs::path at;
    bool made = false;
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags, const char* data)
        : at(target), made(::mount(source, target.c_str(), type, flags, data) == 0) {}
    ~Mount() {
        if (made) ::umount2(at.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
};

struct Breakage {
    const char* name;
    int code;
    // In the report: the file the door was writing.
    const char* names;
    bool needs_small_file_system = false;
    // Breaks the node directory `dir` (on a small file system when asked);
    // false when this host does not let the test do it.
    bool (*apply)(const fs::path& dir, std::unique_ptr<Mount>& mount);
};

bool fill_up(const fs::path& dir) {
    std::ofstream out(dir / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 100000 && out.write(block.data(), block.size()); ++i) out.flush();
    return !out;
}

const Breakage breakages[] = {
    {"Deleted", ENOENT, ".gabblery-1-", false,
     [](const fs::path& dir, std::unique_ptr<Mount>&) { return fs::remove_all(dir) > 0; }},
    {"Full", ENOSPC, "Msg2.1", true, [](const fs::path& dir, std::unique_ptr<Mount>&) { return fill_up(dir); }},
    {"ReadOnly", EROFS, "Msg2.1", false,
     [](const fs::path& dir, std::unique_ptr<Mount>& m) {
         // Made read-only over the open files of both doors: a read-only
         // bind of the directory onto itself.
         m = std::make_unique<Mount>(dir.c_str(), dir, nullptr, MS_BIND, nullptr);
         return m->made && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
     }},
};

struct LossCase {
    Breakage breakage;
    Dialect dialect;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.breakage.name << "/" << dialect_name(c.dialect); }

struct NodeDirLoss : testing::TestWithParam<LossCase> {};

int rows_starting(const VirtualTerminal& t, const std::string& text) {
    int n = 0;
    for (int r = 1; r <= t.rows(); ++r) n += t.row_text(r).starts_with(text);
    return n;
}

TEST_P(NodeDirLoss, TheSpeakerEndsWithOneReportAndItsCallerIsTold) {
    const Breakage& b = GetParam().breakage;
    const Dialect dialect = GetParam().dialect;
    TempDir place;
    const fs::path dir = place / "nodes";
    fs::create_directory(dir);
    std::unique_ptr<Mount> small;
    if (b.needs_small_file_system) {
        small = std::make_unique<Mount>("tmpfs", dir, "tmpfs", 0, "size=256k");
        if (!small->made) GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
    }
    WiredDoor one(Wiring::stdio, true, {}, 1, dir, dialect);
    WiredDoor two(Wiring::tty, true, {}, 2, dir, dialect);
    ASSERT_TRUE(one.to_chat_mode());
    ASSERT_TRUE(two.to_chat_mode());
    one.caller.send("before\r");
    ASSERT_TRUE(two.both_show("before"));

    std::unique_ptr<Mount> read_only;
    if (!b.apply(dir, read_only)) GTEST_SKIP() << "cannot break the directory this way: " << std::strerror(errno);
    one.caller.send("after\r");
    EXPECT_TRUE(exited_with(one.door->wait_exit(), b.code)) << one.sysop.dump();
    const std::string report = std::string(bullet) + " I/O error " + std::to_string(b.code) + " (";
    EXPECT_EQ(rows_starting(one.sysop, report), 1) << one.sysop.dump();
    EXPECT_EQ(rows_starting(one.sysop, std::string(bullet) + " I/O error"), 1) << one.sysop.dump();
    const int row = one.sysop.find_row(report);
    // The path may go on in the row below.
    const std::string reported = one.sysop.row_text(row) + one.sysop.row_text(row + 1);
    EXPECT_NE(reported.find(std::string(b.names)), std::string::npos) << one.sysop.dump();
    EXPECT_TRUE(one.caller.view().contains(stopped)) << one.caller.view().dump();
    EXPECT_FALSE(two.caller.view().contains("after")) << two.caller.view().dump();
    // The listener of a deleted directory finds it gone at its next look.
    if (b.code == ENOENT) {
        EXPECT_TRUE(exited_with(two.door->wait_exit(), ENOENT)) << two.sysop.dump();
        EXPECT_TRUE(two.caller.view().contains(stopped)) << two.caller.view().dump();
    }
}

std::vector<LossCase> loss_cases() {
    std::vector<LossCase> all;
    for (const Breakage& b : breakages)
        for (Dialect d : {Dialect::ansi_bbs, Dialect::xterm}) all.push_back({b, d});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Breakages, NodeDirLoss, testing::ValuesIn(loss_cases()), [](const auto& p) {
    return std::string(p.param.breakage.name) + dialect_name(p.param.dialect);
});

}  // namespace
}  // namespace e2e
