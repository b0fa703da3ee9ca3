/*
 * Carries the door's messages to stderr, to syslog and to the file named by GABBLERY_LOG.
 * report_to_host writes to stderr unless that is the same file as one of the excluded descriptors,
 * then passes the line to log_to_host, which adds the node number and serves the other two. A call
 * set with set_syslog_call replaces real_syslog; a null one brings it back.
 */
#include "platform/host_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/console_choice.hpp"
#include "platform/records.hpp"

namespace platform {

namespace {
void real_syslog(const char* ident, int priority, const std::string& text) {
    ::openlog(ident, LOG_PID, LOG_USER);
    ::syslog(priority, "%s", text.c_str());
    ::closelog();
}

int priority_of(ReportLevel level) {
    switch (level) {
    case ReportLevel::error: return LOG_ERR;
    case ReportLevel::warning: return LOG_WARNING;
    case ReportLevel::notice: return LOG_NOTICE;
    case ReportLevel::info: return LOG_INFO;
    }
    // Reached only by a value outside the enumeration, which is then logged as an error.
    return LOG_ERR;
}

// /dev/tty is a device of its own (5,0) whatever terminal it stands for.
bool is_dev_tty(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
}

// One write of the whole line: with O_APPEND, doors of every node add
// their lines to one file without cutting into each other's.
void append_to_log_file(const std::string& text) {
    const char* path = std::getenv("GABBLERY_LOG");
    if (!path || !*path) return;
    // O_NONBLOCK keeps a FIFO under this name from stalling the door; the fstat below then lets
    // only a regular file be written.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
    if (fd < 0) return;  // nowhere to report a failing report
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string line = log_file_line(text, static_cast<long>(std::time(nullptr)), ::getpid());
        [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    }
    ::close(fd);
}
}  // namespace

void write_to_descriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the rest is sent in further rounds.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;  // nowhere to report a failing report
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void set_syslog_call(SyslogCall call) { platform_records().syslog_call = call; }

std::string log_file_line(std::string_view text, long epoch_seconds, int pid) {
    const std::time_t t = epoch_seconds;
    struct tm local {};
    ::localtime_r(&t, &local);
    char stamp[40];
    // With a four-digit year the stamp takes 24 characters, which fits the buffer.
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    return std::string(stamp, n) + " " + syslog_ident + "[" + std::to_string(pid) + "]: " + std::string(text) + "\n";
}

bool same_file(int a, int b) {
    struct stat sa = {}, sb = {};
    if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    // Device numbers alone would miss that /dev/tty and, say, /dev/pts/3 are one terminal, so the
    // other side is compared with the controlling terminal.
    if (is_dev_tty(sa) && !is_dev_tty(sb)) return controlling_tty_is(b);
    if (is_dev_tty(sb) && !is_dev_tty(sa)) return controlling_tty_is(a);
    // One character device can have several nodes with different inodes, so its device number
    // decides.
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void log_to_host(std::string_view line, int node, ReportLevel level) {
    const std::string text = "node " + std::to_string(node) + ": " + std::string(line);
    const SyslogCall call = platform_records().syslog_call;
    (call ? call : real_syslog)(syslog_ident, priority_of(level), text);
    append_to_log_file(text);
}

void report_to_host(std::string_view line, int node, std::span<const int> not_on, ReportLevel level) {
    struct stat st {};
    // fstat fails on a closed stderr, which is then left out; the log still gets the line.
    bool to_stderr = ::fstat(STDERR_FILENO, &st) == 0;
    for (int fd : not_on)
        if (to_stderr && same_file(STDERR_FILENO, fd)) to_stderr = false;
    if (to_stderr) write_to_descriptor(STDERR_FILENO, std::string(line) + "\n");
    log_to_host(line, node, level);
}

}  // namespace platform
