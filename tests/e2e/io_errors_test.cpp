// Fatal I/O errors in the node directory: a one-line report on the console,
// the errno value as exit status, and the terminal handed back intact.
#include <cctype>
#include <filesystem>
#include <string>

#include "harness.hpp"

namespace e2e {
namespace {

struct IoErrorCase {
    const char* name;
    void (*prepare)(DoorSite& site);
    int code;
    const char* keys = "";  // after the welcome question
    // Once the door asks the welcome question, past its start-up checks.
    void (*meanwhile)(DoorSite& site) = nullptr;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const IoErrorCase& c, std::ostream* os) { *os << c.name; }

// A missing node directory is found at start-up instead (reports_test.cpp).
const IoErrorCase io_error_cases[] = {
    // Planted under the own presence file's name once the door has started
    // (before, it is a start-up failure), a directory is no presence file
    // to the sweep, but nothing can be published over it.
    {"PresenceFileUnwritable", [](DoorSite&) {}, 21, "1",
     [](DoorSite& site) { std::filesystem::create_directory(site.node_dir / "Whoson.1"); }},
};

struct IoErrorTest : testing::TestWithParam<IoErrorCase> {};

TEST_P(IoErrorTest, ReportsAndExitsWithTheErrorCode) {
    const IoErrorCase& c = GetParam();
    DoorSite site;
    c.prepare(site);
    VirtualTerminal term;
    struct termios before = term.termios();
    DoorProcess door(site.options(term));

    ASSERT_TRUE(door.wait_for(term, question));
    if (c.meanwhile) c.meanwhile(site);
    term.send("y");
    if (*c.keys) {
        ASSERT_TRUE(door.wait_for(term, "Please select your username"));
        term.send(c.keys);
    }
    ExitStatus status = door.wait_exit();

    std::string report = std::string(bullet) + " I/O error " + std::to_string(c.code);
    int row = 0;
    for (int r = 1; r <= term.rows() && row == 0; ++r)
        if (term.row_text(r).starts_with(report)) row = r;
    EXPECT_NE(row, 0) << "no line starting \"" << report << "\" on\n" << term.dump();
    // The exit steps' sweep meets the failure again: it is reported once.
    int reports = 0;
    for (int r = 1; r <= term.rows(); ++r) reports += term.row_text(r).starts_with(report);
    EXPECT_EQ(reports, 1) << term.dump();
    // "I/O error 2" must not be the start of "I/O error 21".
    if (row != 0) {
        std::string rest = term.row_text(row).substr(report.size());
        EXPECT_TRUE(rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) << term.row_text(row);
    }
    EXPECT_TRUE(exited_with(status, c.code)) << term.dump();
    EXPECT_EQ(term.row_text(24), "");
    EXPECT_EQ(term.row_text(25), "");
    EXPECT_TRUE(background_is(term, 25, 0));
    EXPECT_TRUE(term.cursor().visible);
    EXPECT_TRUE(same_mode(before, term.termios()));
}

INSTANTIATE_TEST_SUITE_P(Cases, IoErrorTest, testing::ValuesIn(io_error_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
