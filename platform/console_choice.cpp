/*
 * Picks the terminal that serves as the console and keeps other processes from claiming the same
 * one. choose_console only turns the setting into a path or headless; claim_console_terminal opens
 * that path, asks the kernel which device is behind it, finds that device's own node and takes an
 * flock there. The lock lives in the descriptor returned through lock_fd, so the claim lasts while
 * that stays open, and release_console_claim ends it by closing.
 */
#include "platform/console_choice.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>

#include <string_view>

namespace platform {

ConsoleChoice choose_console(const char* setting, bool controlling_tty_is_callers_line) {
    using Kind = ConsoleChoice::Kind;
    // An empty setting counts as unset: the automatic choice below applies and named stays false.
    if (setting && *setting) {
        const std::string_view s = setting;
        if (s == "none") return {Kind::headless, {}, true};
        if (s == "tty") return {Kind::device, controlling_tty_path, true};
        return {Kind::device, std::string(s), true};
    }
    if (controlling_tty_is_callers_line) return {Kind::headless, {}, false};
    return {Kind::device, controlling_tty_path, false};
}

namespace {
bool is_device(const std::string& path, dev_t device) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// The device's node: /dev/pts/N for a pseudo-terminal, else the one in
// /dev with that number; empty when none is found.
std::string device_path(dev_t device) {
    // Each of these majors covers 256 terminals: major 137, minor 5 gives 1 * 256 + 5, so
    // /dev/pts/261.
    const unsigned int maj = major(device);
    if (maj >= 136 && maj <= 143) {
        const std::string pts = "/dev/pts/" + std::to_string((maj - 136) * 256 + minor(device));
        if (is_device(pts, device)) return pts;
    }
    DIR* dir = ::opendir("/dev");
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string path = std::string("/dev/") + e->d_name;
        if (path != controlling_tty_path && is_device(path, device)) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int open_quietly(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }
}  // namespace

ConsoleClaim claim_console_terminal(const std::string& path, int& lock_fd) {
    lock_fd = -1;
    // /dev/tty is one device for every terminal: the kernel tells the one
    // behind it.
    const int fd = open_quietly(path);
    if (fd < 0) return ConsoleClaim::unknown;
    unsigned int encoded = 0;
    const bool known = ::ioctl(fd, TIOCGDEV, &encoded) == 0;
    ::close(fd);
    if (!known) return ConsoleClaim::unknown;
    // The minor's low byte is in bits 0-7, the major in bits 8-19, the rest of the minor above:
    // 0x8803 gives major 136, minor 3.
    const std::string device = device_path(
        makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00)));
    // The lock goes on the device's own node, not on `path`: flock works per inode, so doors on
    // different terminals would collide on /dev/tty.
    const int lock = device.empty() ? -1 : open_quietly(device);
    if (lock < 0) return ConsoleClaim::unknown;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        lock_fd = lock;
        return ConsoleClaim::claimed;
    }
    const int e = errno;
    ::close(lock);
    return e == EWOULDBLOCK ? ConsoleClaim::busy : ConsoleClaim::unknown;
}

void release_console_claim(int& lock_fd) {
    if (lock_fd >= 0) ::close(lock_fd);
    lock_fd = -1;
}

// /dev/tty itself is a device of its own (5,0); the kernel tells the real
// device of the controlling terminal in /proc/self/stat.
bool controlling_tty_is(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    std::ifstream stat_file("/proc/self/stat");
    std::string line;
    if (!std::getline(stat_file, line)) return false;
    // The command name in parentheses may itself contain spaces or ")", so the fields are counted
    // from the last ")".
    const auto paren = line.rfind(')');
    if (paren == std::string::npos) return false;
    std::istringstream fields(line.substr(paren + 1));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    unsigned long tty_nr = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> tty_nr) || tty_nr == 0) return false;
    const unsigned long tty_major = (tty_nr >> 8) & 0xfff;
    const unsigned long tty_minor = (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00);
    return major(st.st_rdev) == tty_major && minor(st.st_rdev) == tty_minor;
}

}  // namespace platform
