// Start-up failures and fatal errors reach standard error and the system
// log as well as the console, unless standard error is the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "../temp_dir.hpp"
#include "door_fixture.hpp"
#include "platform/host_report.hpp"
#include "runtime/door_exit.hpp"

namespace {
// Standard error (and standard output, when asked) into a file while it lives.
struct CapturedStderr {
    TempDir dir;
    std::string path = dir.file("stderr");
    int saved_err = -1;
    int saved_out = -1;
    explicit CapturedStderr(bool with_stdout = false) {
        std::fflush(nullptr);
        const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
        saved_err = ::dup(2);
        ::dup2(fd, 2);
        if (with_stdout) {
            saved_out = ::dup(1);
            ::dup2(fd, 1);
        }
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    void restore() {
        std::fflush(nullptr);
        if (saved_err >= 0) ::dup2(saved_err, 2), ::close(saved_err), saved_err = -1;
        if (saved_out >= 0) ::dup2(saved_out, 1), ::close(saved_out), saved_out = -1;
    }
    std::string text() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

class HostReport : public DoorFixture {
protected:
    static int rows_holding(const std::string& text) {
        int n = 0;
        for (int r = 1; r <= 25; ++r) n += row_text(r).find(text) != std::string::npos;
        return n;
    }
};

const std::string bullet = "\u25A0";
const std::string log_error = "|" + std::to_string(LOG_ERR) + "|";

TEST_F(HostReport, StartupFailureAlsoGoesToStandardErrorAndTheSystemLog) {
    caller_info.node_number = 3;
    CapturedStderr err;
    EXPECT_EQ(ending_of([] { door_startup_failure("\xFE ERROR: Unable to open file 'Door.cfg'!"); }), 0);
    err.restore();
    EXPECT_EQ(err.text(), bullet + " ERROR: Unable to open file 'Door.cfg'!\n");
    EXPECT_EQ(syslog_lines(), std::vector<std::string>{"gabblery" + log_error + "node 3: " + bullet +
                                                       " ERROR: Unable to open file 'Door.cfg'!"});
    EXPECT_EQ(rows_holding("\xFE ERROR: Unable to open file 'Door.cfg'!"), 1);
}

// Each kind of report at its own priority; the log file's line carries the
// local time with its offset, whatever the zone.
TEST_F(HostReport, PrioritiesAndTheLogFileLine) {
    caller_info.node_number = 4;
    door_log("session start: caller 'Ann'", ReportLevel::info);
    {
        CapturedStderr err;
        door_startup_warning("\xFE Warning: w");
    }
    EXPECT_EQ(syslog_lines(), (std::vector<std::string>{
                                  "gabblery|" + std::to_string(LOG_INFO) + "|node 4: session start: caller 'Ann'",
                                  "gabblery|" + std::to_string(LOG_WARNING) + "|node 4: " + bullet + " Warning: w",
                              }));
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    for (const auto& [tz, expected] : {std::pair{"UTC0", "2001-09-09T01:46:40+0000 gabblery[42]: x\n"},
                                       std::pair{"XST-2", "2001-09-09T03:46:40+0200 gabblery[42]: x\n"}}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        EXPECT_EQ(platform::log_file_line("x", 1'000'000'000, 42), expected) << tz;
    }
    zone ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

// The exit steps meet the failure of the start again: one report. Another
// failure while ending is reported all the same.
TEST_F(HostReport, FatalErrorIsReportedOnce) {
    static int exit_step_calls = 0;
    exit_step_calls = 0;
    platform::exit_chain_push([] {
        ++exit_step_calls;
        door_fatal_io_error(2, "cannot read the node directory of", "Nodes/Whoson.1");
    });
    CapturedStderr err;
    EXPECT_EQ(ending_of([] { door_fatal_io_error(2, "cannot read the node directory of", "Nodes/Whoson.1"); }), 2);
    err.restore();
    EXPECT_EQ(exit_step_calls, 1);
    const std::string report =
        " I/O error 2 (No such file or directory): cannot read the node directory of 'Nodes/Whoson.1'";
    EXPECT_EQ(rows_holding("\xFE I/O error 2 (No such file or directory)"), 1);
    EXPECT_EQ(err.text(), bullet + report + "\n");
    EXPECT_EQ(syslog_lines().size(), 1u);

    // Another failure in the exit steps is the same broken directory: the
    // first report stands for it, and its code stays the exit status.
    CapturedStderr err2;
    platform::exit_chain_push([] { door_fatal_io_error(13, "cannot delete", "Nodes/Msg1.1"); });
    EXPECT_EQ(ending_of([] { door_fatal_io_error(2, "cannot read the node directory of", "Nodes/Whoson.1"); }), 2);
    err2.restore();
    EXPECT_EQ(syslog_lines().size(), 2u);
    EXPECT_EQ(err2.text(), bullet + report + "\n");
    EXPECT_EQ(rows_holding("I/O error 13"), 0);

    // A failure in the exit steps of an ordinary ending is reported.
    platform::exit_chain_push([] { door_fatal_io_error(13, "cannot delete", "Nodes/Msg1.1"); });
    EXPECT_EQ(ending_of([] { door_halt(0); }), 13);
    EXPECT_EQ(syslog_lines().size(), 3u);
    EXPECT_EQ(rows_holding("I/O error 13"), 1);
}

// A stdio door's caller may be on standard error: the report stays off it
// and goes to the system log only; the caller gets the one plain line.
TEST_F(HostReport, StandardErrorThatMayBeTheCallersLineIsLeftAlone) {
    serial_attach(nullptr);  // the line is not open yet
    ::setenv("GABBLERY_COM1", "stdio", 1);
    CapturedStderr err(true);
    EXPECT_EQ(ending_of([] { door_startup_failure("\xFE ERROR: x"); }), 0);
    err.restore();
    ::unsetenv("GABBLERY_COM1");
    EXPECT_EQ(err.text(), caller_cannot_start_line);
    EXPECT_EQ(syslog_lines().size(), 1u);
}

TEST_F(HostReport, NeverOnAFileThatShowsItAlready) {
    CapturedStderr err;
    const int same = ::open(err.path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::vector<int> not_on{same};
    platform::report_to_host("hidden", 1, not_on);
    platform::report_to_host("shown", 1, {});
    err.restore();
    ::close(same);
    EXPECT_EQ(err.text(), "shown\n");
}
}  // namespace
