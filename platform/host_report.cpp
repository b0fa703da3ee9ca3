#include "platform/host_report.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include "platform/console_choice.hpp"

namespace platform {

namespace {
void real_syslog(const char* ident, int priority, const std::string& text) {
    ::openlog(ident, LOG_PID, LOG_USER);
    ::syslog(priority, "%s", text.c_str());
    ::closelog();
}

SyslogCall syslog_call = real_syslog;

// /dev/tty is a device of its own (5,0) whatever terminal it stands for.
bool is_dev_tty(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;  // nowhere to report a failing report
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

void set_syslog_call(SyslogCall call) { syslog_call = call ? call : real_syslog; }

bool same_file(int a, int b) {
    struct stat sa = {}, sb = {};
    if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (is_dev_tty(sa) && !is_dev_tty(sb)) return controlling_tty_is(b);
    if (is_dev_tty(sb) && !is_dev_tty(sa)) return controlling_tty_is(a);
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void report_to_host(std::string_view line, int node, std::span<const int> not_on) {
    struct stat st {};
    bool to_stderr = ::fstat(STDERR_FILENO, &st) == 0;
    for (int fd : not_on)
        if (to_stderr && same_file(STDERR_FILENO, fd)) to_stderr = false;
    if (to_stderr) write_all(STDERR_FILENO, std::string(line) + "\n");
    syslog_call(syslog_ident, LOG_ERR, "node " + std::to_string(node) + ": " + std::string(line));
}

}  // namespace platform
