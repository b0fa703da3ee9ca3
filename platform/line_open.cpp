/*
 * Turns the text of a line setting into a LineTarget, and a LineTarget into the descriptors that a
 * line runs on. Parsing reports no errors: text that is not a known form becomes a device path, so
 * a mistyped setting shows up only as the errno value from line_ends_open. The environment is read
 * afresh on each call, and the checks on consoles and descriptors answer false when the system
 * gives them no answer.
 */
#include "platform/line_open.hpp"

#include "platform/files.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {
bool valid_fd(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

// Nine digits at most keep the value (up to 999,999,999) inside an int with no overflow check.
// After a false return `fd` may hold part of a number.
bool parse_fd(std::string_view digits, int& fd) {
    if (digits.empty() || digits.size() > 9) return false;
    fd = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        fd = fd * 10 + (c - '0');
    }
    return true;
}

std::string com_setting_name(int port) { return "GABBLERY_COM" + std::to_string(port); }
std::string com_default_path(int port) { return "/dev/ttyS" + std::to_string(port - 1); }
}  // namespace

LineTarget parse_line_target(const char* text) {
    if (!text || !*text) return {};
    const std::string_view s = text;
    if (s == "stdio") return {LineTarget::Kind::stdio, {}, -1};
    int fd = -1;
    // "fd:7" gives descriptor 7, while "fd:", "fd:-1" and "fd:7x" do not parse and drop through to
    // become device paths.
    if (s.starts_with("fd:") && parse_fd(s.substr(3), fd)) return {LineTarget::Kind::fd, {}, fd};
    return {LineTarget::Kind::device, std::string(s), -1};
}

// Case is ignored, and a word in neither list, empty text included, counts as unset, not as off.
TelnetSetting parse_telnet_setting(const char* text) {
    if (!text) return TelnetSetting::unset;
    for (const char* on : {"on", "yes", "1"})
        if (::strcasecmp(text, on) == 0) return TelnetSetting::on;
    for (const char* off : {"off", "no", "0"})
        if (::strcasecmp(text, off) == 0) return TelnetSetting::off;
    return TelnetSetting::unset;
}

LineTarget com_port_line(int port) {
    LineTarget target = parse_line_target(std::getenv(com_setting_name(port).c_str()));
    // A variable that is set but empty lands here too; port 1 then gives /dev/ttyS0.
    if (target.kind == LineTarget::Kind::none) target = {LineTarget::Kind::device, com_default_path(port), -1};
    return target;
}

bool consoles_include(std::string_view list, std::string_view name, unsigned dev_major, unsigned dev_minor) {
    const std::string device = std::to_string(dev_major) + ":" + std::to_string(dev_minor);
    while (!list.empty()) {
        // A last line without a newline makes find return npos, which min turns into the rest of
        // the text.
        const std::size_t end = std::min(list.find('\n'), list.size());
        const std::string_view line = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        const std::size_t name_end = std::min(line.find(' '), line.size());
        if (line.substr(0, name_end) == name) return true;
        // The flags may contain spaces, so the device number is taken after the last one: "ttyS0
        // -W- (EC a) 4:64" matches by the name ttyS0 or by 4:64.
        const std::size_t last = line.find_last_of(' ');
        if (last != std::string_view::npos && line.substr(last + 1) == device) return true;
    }
    return false;
}

bool com_port_default_is_console(int port) {
    const char* setting = std::getenv(com_setting_name(port).c_str());
    // Empty counts as no setting, just as in com_port_line; the two must agree on when the default
    // path is used.
    if (setting && *setting) return false;
    const std::string path = com_default_path(port);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    std::string consoles;
    // /proc/consoles when it can be read; without it no console is known.
    if (read_file("/proc/consoles", consoles).open_error != 0) return false;
    return consoles_include(consoles, path.substr(path.rfind('/') + 1), major(st.st_rdev), minor(st.st_rdev));
}

// The range is checked before the cast, which could otherwise turn a large number into some other,
// open descriptor.
bool descriptor_open(long fd) { return fd >= 0 && fd <= INT_MAX && valid_fd(static_cast<int>(fd)); }

bool descriptor_is_connected_socket(long fd) {
    if (!descriptor_open(fd)) return false;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // Fails for a listening or unconnected socket; only the result matters, the address is
    // dropped.
    return ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

LineTarget local_line() { return parse_line_target(std::getenv("GABBLERY_LOCAL_LINE")); }
TelnetSetting telnet_setting() { return parse_telnet_setting(std::getenv("GABBLERY_TELNET")); }

std::string line_name(const LineTarget& target) {
    switch (target.kind) {
    case LineTarget::Kind::device: return target.path;
    case LineTarget::Kind::stdio: return "stdio";
    case LineTarget::Kind::fd: return "fd:" + std::to_string(target.fd);
    case LineTarget::Kind::none: break;
    }
    return "none";
}

// `ends` is written only on success, and only a device opened here is marked as owned.
int line_ends_open(const LineTarget& target, LineEnds& ends) {
    switch (target.kind) {
    case LineTarget::Kind::device: {
        const int fd = ::open(target.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
        ends = {fd, fd, true};
        return 0;
    }
    case LineTarget::Kind::stdio:
        if (!valid_fd(0) || !valid_fd(1)) return EBADF;
        ends = {0, 1, false};
        return 0;
    case LineTarget::Kind::fd:
        if (!valid_fd(target.fd)) return EBADF;
        // A shell that the sysop starts from the door must not hold the
        // caller's connection open.
        ::fcntl(target.fd, F_SETFD, ::fcntl(target.fd, F_GETFD) | FD_CLOEXEC);
        ends = {target.fd, target.fd, false};
        return 0;
    case LineTarget::Kind::none: break;
    }
    return ENODEV;
}

}  // namespace platform
