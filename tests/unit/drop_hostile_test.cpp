// Drop files that no BBS writes: random bytes, endless lines, NULs, numbers
// beyond any range, devices and pipes under the file's name. Each reader
// must either fill the record or end with its own read-error message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "drop_fixture.hpp"

namespace {
using DropHostile = DropFixture;

struct Reader {
    void (*read)();
    std::vector<std::string> files;  // written with the hostile bytes; each may be the one a message names
    const char* lead = "\xFE ERROR reading from file: ";
    const char* tail = "!";
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {read_door_sys, {"DOOR.SYS"}, "\xFE ERROR: Could not read from file: ", ""},
        {read_dorinfo_def, {"DORINFO1.DEF"}, "\xFE ERROR reading from file: ", ""},
        {read_callinfo_bbs, {"CALLINFO.BBS"}},
        {read_sfdoors_dat, {"SFDOORS.DAT"}},
        {read_chain_txt, {"CHAIN.TXT"}},
        {read_tribbs_sys, {"TRIBBS.SYS"}},
        {read_door32_sys, {"DOOR32.SYS"}},
        {read_pcboard_sys, {"PCBOARD.SYS", "USERS"}},
    };
    return all;
}

std::string lines_of(const std::string& line, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += line + "\r\n";
    return s;
}

std::string random_bytes(unsigned seed, std::size_t size) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Ends the reader, whatever the files hold, without a crash and only with
// its own read error.
void expect_tolerated(const std::string& dir_caps, const Reader& r, const std::string& result,
                      const std::string& label) {
    if (result.empty()) return;
    for (const std::string& name : r.files)
        if (result == r.lead + dir_caps + name + r.tail) return;
    ADD_FAILURE() << label << ": " << result;
}

TEST_F(DropHostile, ContentsNoBbsWrites) {
    std::vector<std::pair<std::string, std::string>> contents = {
        {"empty", ""},
        {"only an end-of-file mark", "\x1a"},
        {"lines of 100,000 bytes", lines_of(std::string(100000, 'x'), 40)},
        {"digits of 100,000 bytes", lines_of(std::string(100000, '9'), 40)},
        {"numbers beyond 32 bits", lines_of("99999999999999999999", 60)},
        {"negative numbers", lines_of("-2147483648", 60)},
        {"NUL bytes", lines_of(std::string(300, '\0'), 60)},
        {"line ends only", std::string(5000, '\n') + std::string(5000, '\r')},
    };
    for (unsigned seed = 1; seed <= 40; ++seed)
        contents.emplace_back("random bytes, seed " + std::to_string(seed), random_bytes(seed, 64 + seed * 97));
    for (const Reader& r : readers())
        for (const auto& [label, bytes] : contents) {
            caller_info = CallerInfo{};
            clear_dir();
            for (const std::string& f : r.files) dir.write(f, bytes);
            expect_tolerated(dir_shown(), r, run(r.read), r.files.front() + " with " + label);
        }
}

TEST_F(DropHostile, DevicesAndPipesDoNotHoldTheDoor) {
    for (const Reader& r : readers()) {
        clear_dir();
        for (const std::string& f : r.files) std::filesystem::create_symlink("/dev/zero", dir.path / f);
        expect_tolerated(dir_shown(), r, run(r.read), r.files.front() + " as /dev/zero");

        clear_dir();
        for (const std::string& f : r.files) ASSERT_EQ(::mkfifo((dir.path / f).c_str(), 0600), 0);
        expect_tolerated(dir_shown(), r, run(r.read), r.files.front() + " as a pipe");
    }
}

TEST_F(DropHostile, HostileFieldsStayWithinTheirTypes) {
    // A speed of 2^31 - 1 is kept; a node of 70000 keeps its low 16 bits.
    stage("tribbs_sys", "telnet");
    patch_line("TRIBBS.SYS", 11, "70000");
    patch_line("TRIBBS.SYS", 13, "2147483647");
    patch_line("TRIBBS.SYS", 2, std::string(100000, 'N'));
    EXPECT_EQ(run(read_tribbs_sys), "");
    EXPECT_EQ(caller_info.node_number, 70000 - 65536);
    EXPECT_EQ(caller_info.baud_rate, 2147483647);
    EXPECT_EQ(caller_info.user_name, std::string(255, 'N'));
    EXPECT_EQ(caller_info.user_alias, "Enchantress");  // the long line did not swallow the next ones
}
}  // namespace
