// The start-up sweep of node 1's files in the node directory: its presence
// file and the messages queued for it go, another node's files stay, and the
// walk over message numbers stops at the fifteenth absent number.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {
namespace {

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

struct SweepCase {
    const char* name;
    const char* answer;
    std::vector<int> present;  // Msg1.<n> before the door runs
    std::vector<int> kept;     // Msg1.<n> after it ended
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

const SweepCase sweep_cases[] = {
    {"AllTwentyGo", "yq", range(1, 20), {}},
    // One listing shows every slot: what lies behind fifteen absent
    // numbers goes too, instead of staying for a later caller.
    {"BehindFifteenAbsentGoesToo", "yq", {1, 17}, {}},
    {"BehindAGapAfterTwentyGoesToo",
     "yq",
     [] {
         auto v = range(1, 20);
         v.push_back(36);
         return v;
     }(),
     {}},
    {"NoStillSweeps", "n", {1, 2, 3}, {}},
};

std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

struct SweepTest : testing::TestWithParam<SweepCase> {};

TEST_P(SweepTest, DeletesOnlyOwnFiles) {
    const SweepCase& c = GetParam();
    DoorSite site;
    for (int n : c.present) write_file(site.node_dir / ("Msg1." + std::to_string(n)), "x\r\n");
    write_file(site.node_dir / "Whoson.1", "Old Caller\r\n");
    // Node 2's queue and presence belong to another copy of the door.
    write_file(site.node_dir / "Msg2.1", "x\r\n");
    write_file(site.node_dir / "Whoson.2", "Other Caller\r\n");
    // What doors killed in the middle of a post or a take left: node 1's go.
    write_file(site.node_dir / ".gabblery-1-4242-3.tmp", "x\r\n");
    write_file(site.node_dir / ".gabblery-1-4242-4.taken", "x\r\n");
    write_file(site.node_dir / ".gabblery-2-4243-1.tmp", "x\r\n");

    VirtualTerminal term;
    DoorProcess door(site.options(term));
    ASSERT_TRUE(door.wait_for(term, question));
    term.send(c.answer);
    ASSERT_TRUE(exited_with(door.wait_exit(), 0)) << term.dump();

    std::set<std::string> expected{"Msg2.1", "Whoson.2", ".gabblery-2-4243-1.tmp"};
    for (int n : c.kept) expected.insert("Msg1." + std::to_string(n));
    EXPECT_EQ(names_in(site.node_dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepTest, testing::ValuesIn(sweep_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
