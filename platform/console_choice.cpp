#include "platform/console_choice.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <string_view>

namespace platform {

ConsoleChoice choose_console(const char* setting, bool controlling_tty_is_callers_line) {
    using Kind = ConsoleChoice::Kind;
    if (setting && *setting) {
        const std::string_view s = setting;
        if (s == "none") return {Kind::headless, {}, true};
        if (s == "tty") return {Kind::device, controlling_tty_path, true};
        return {Kind::device, std::string(s), true};
    }
    if (controlling_tty_is_callers_line) return {Kind::headless, {}, false};
    return {Kind::device, controlling_tty_path, false};
}

// /dev/tty itself is a device of its own (5,0); the kernel tells the real
// device of the controlling terminal in /proc/self/stat.
bool controlling_tty_is(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    std::ifstream stat_file("/proc/self/stat");
    std::string line;
    if (!std::getline(stat_file, line)) return false;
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
