#include "runtime/door_exit.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/host_report.hpp"
#include "platform/line_open.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"
#include "runtime/door_words.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"

namespace runtime {

namespace {
std::optional<SessionEnd>& noted_end = runtime_records().door_exit.noted_end;
int& end_error = runtime_records().door_exit.end_error;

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

void report_elsewhere(std::string_view message, platform::ReportLevel level = platform::ReportLevel::error) {
    const std::vector<int> not_on = not_for_reports();
    platform::report_to_host(host_text(message), caller_info.node_number, not_on, level);
}

// Where a caller may be before the line is open: the lines on descriptors
// that the wiring names (stdio, fd:N) and the handle of a DOOR32.SYS read.
// A device is not opened just to say good-bye.
constexpr int standard_output = 1;

std::vector<int> wired_caller_outputs() {
    std::vector<int> fds;
    const auto add = [&fds](int fd) {
        if (fd >= 0 && platform::descriptor_open(fd) && std::find(fds.begin(), fds.end(), fd) == fds.end())
            fds.push_back(fd);
    };
    std::vector<platform::LineTarget> wiring{platform::local_line()};
    for (int port = 1; port <= 4; ++port) wiring.push_back(platform::com_port_line(port));
    for (const platform::LineTarget& t : wiring) {
        if (t.kind == platform::LineTarget::Kind::stdio) add(standard_output);
        if (t.kind == platform::LineTarget::Kind::fd) add(t.fd);
    }
    if (door32_line.comm_type != 0 || door32_line.handle >= 0)
        add(platform::descriptor_open(door32_line.handle) ? static_cast<int>(door32_line.handle) : standard_output);
    return fds;
}

// A remote caller whose door cannot start is told so on their own
// terminal, in one plain line, and no byte of the sysop's console follows
// it there: the console of a door whose controlling terminal carries the
// caller stays headless.
void tell_caller_cannot_start() {
    if (local_logon_requested()) return;
    if (serial_is_open()) {
        for (const char c : std::string_view(caller_cannot_start_line)) serial_send_byte(static_cast<std::uint8_t>(c));
        serial_flush();
        return;
    }
    // The door has found that the session has no line: standard output is
    // then the sysop's, whatever the wiring says.
    if (runtime_state.caller_line_settled) return;
    for (int fd : wired_caller_outputs()) {
        platform::console_release_if_line(fd);
        platform::write_to_descriptor(fd, caller_cannot_start_line);
    }
}
}  // namespace

void door_halt(int code) { platform::halt(code); }
void door_ending_begin() { platform::halting_begin(); }

void door_set_break_check(bool on) { platform::set_break_check(on); }

namespace {
int& fatal_code = runtime_records().door_exit.fatal_code;  // of the fatal I/O error being ended with
}  // namespace

void door_fatal_io_error(int code, std::string_view action, std::string_view path) {
    // The exit steps may meet the broken directory again (the sweep, the
    // own presence file): the first report stands for it.
    if (platform::halting() && fatal_code != 0) platform::halt(fatal_code);
    const std::string report = "\xfe I/O error " + std::to_string(code) + " (" + std::strerror(code) +
                               "): " + std::string(action) + " '" + std::string(path) + "'";
    if (!end_error) end_error = code;
    door_note_end(SessionEnd::error);
    // Written straight to the screen: the path is the sysop's text, not
    // door output with sequences in it.
    platform::console_write("\r\n" + report + "\r\n");
    report_elsewhere(report);
    fatal_code = code;
    platform::halt(code);
}

int door_fatal_error_code() { return platform::halting() ? fatal_code : 0; }

namespace {
std::set<std::string, std::less<>>& reported = runtime_records().door_exit.reported;  // by door_report_once
}  // namespace

void door_report_once(std::string_view message) {
    if (!reported.insert(std::string(message)).second) return;
    report_elsewhere(message);
}

void door_exit_reset() { runtime_records().door_exit = DoorExitState{}; }

void door_startup_failure(std::string_view message) {
    tell_caller_cannot_start();
    platform::console_write("\a\a" + std::string(message) + "\r\n");
    report_elsewhere(message);
    platform::halt(0);
}

void door_caller_line_settled() { runtime_state.caller_line_settled = true; }

void door_startup_warning(std::string_view message, platform::ReportLevel level) {
    platform::console_write(std::string(message) + "\r\n");
    platform::console_flush();
    report_elsewhere(message, level);
}

void door_note_end(SessionEnd why) {
    if (!noted_end) noted_end = why;
}

SessionEnd door_end_cause() {
    if (noted_end) return *noted_end;
    const int signal = platform::ending_signal();
    if (signal == 0) return SessionEnd::quit;
    // The line's own hang-up, or the terminal's from the kernel.
    if (platform::is_hangup_signal(signal) && platform::ending_signal_sender() == 0) return SessionEnd::carrier_lost;
    return SessionEnd::signal;
}

std::string door_end_text() {
    return session_end_text(door_end_cause(), platform::ending_signal(), platform::ending_signal_sender(), end_error);
}

std::string session_end_text(SessionEnd why, int signal, int sender, int error) {
    switch (why) {
    case SessionEnd::quit: return "quit";
    case SessionEnd::sysop_key: return "sysop key";
    case SessionEnd::kicked: return "kicked";
    case SessionEnd::time_limit: return "time limit";
    case SessionEnd::inactivity: return "inactivity";
    case SessionEnd::carrier_lost: return "carrier lost";
    case SessionEnd::signal: {
        const std::string_view name = platform::ending_signal_name(signal);
        return "signal " + (!name.empty() ? std::string(name) : std::to_string(signal)) +
               (sender != 0 ? " from process " + std::to_string(sender) : std::string());
    }
    case SessionEnd::error: return "error " + std::to_string(error);
    }
    return {};
}

void door_log(std::string_view line, platform::ReportLevel level) {
    platform::log_to_host(host_text(line), caller_info.node_number, level);
}

}  // namespace runtime
