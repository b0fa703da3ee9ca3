#include "runtime/door_exit.hpp"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/host_report.hpp"
#include "platform/line_open.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"
#include "runtime/serial.hpp"

namespace runtime {

namespace {
// Files that standard error must not be: the sysop's terminal (it shows the
// report already) and the caller's line; before that line is open, the
// standard descriptors when the wiring may put the caller there.
std::vector<int> not_for_reports() {
    std::vector<int> fds;
    if (const auto& terminal = platform::console().terminal) fds.push_back(terminal->input_fd());
    if (serial_is_open()) {
        for (int fd : serial_line_fds()) fds.push_back(fd);
        return fds;
    }
    std::vector<platform::LineTarget> wiring{platform::local_line()};
    for (int port = 1; port <= 4; ++port) wiring.push_back(platform::com_port_line(port));
    for (const platform::LineTarget& t : wiring) {
        if (t.kind == platform::LineTarget::Kind::stdio) fds.insert(fds.end(), {0, 1});
        if (t.kind == platform::LineTarget::Kind::fd) fds.push_back(t.fd);
    }
    return fds;
}

// The door's own texts are ASCII after the CP437 bullet; paths in them stay
// the bytes they are on disk.
std::string host_text(std::string_view message) {
    if (message.starts_with('\xFE')) return "\u25A0" + std::string(message.substr(1));
    return std::string(message);
}

void report_elsewhere(std::string_view message) {
    const std::vector<int> not_on = not_for_reports();
    platform::report_to_host(host_text(message), caller_info.node_number, not_on);
}
}  // namespace

void door_halt(int code) { platform::halt(code); }

void door_install_exit_handler(void (*handler)()) { platform::exit_chain_push(handler); }

void door_set_break_check(bool on) { platform::set_break_check(on); }

namespace {
int fatal_code = 0;  // of the fatal I/O error being ended with
}  // namespace

void door_fatal_io_error(int code, std::string_view action, std::string_view path) {
    // The exit steps may meet the broken directory again (the sweep, the
    // own presence file): the first report stands for it.
    if (platform::halting() && fatal_code != 0) platform::halt(fatal_code);
    const std::string report = "\xfe I/O error " + std::to_string(code) + " (" + std::strerror(code) +
                               "): " + std::string(action) + " '" + std::string(path) + "'";
    // Written straight to the screen: the path is the sysop's text, not
    // door output with sequences in it.
    platform::console_write("\r\n" + report + "\r\n");
    report_elsewhere(report);
    fatal_code = code;
    // A test's terminator unwinds through here and lets the process go on.
    struct Forget {
        ~Forget() { fatal_code = 0; }
    } forget;
    platform::halt(code);
}

int door_fatal_error_code() { return platform::halting() ? fatal_code : 0; }

void door_report_once(std::string_view message) {
    static std::set<std::string, std::less<>> reported;
    if (!reported.insert(std::string(message)).second) return;
    report_elsewhere(message);
}

void door_startup_failure(std::string_view message) {
    platform::console_write("\a\a" + std::string(message) + "\r\n");
    report_elsewhere(message);
    platform::halt(0);
}

void door_startup_notice(std::string_view message) {
    platform::console_write(std::string(message) + "\r\n");
    report_elsewhere(message);
}

}  // namespace runtime
