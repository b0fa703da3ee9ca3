// Which terminal is the sysop's: GABBLERY_CONSOLE names it ("tty" for the
// controlling terminal, a device path, or "none"); without it the
// controlling terminal is used unless it is the caller's line, and then the
// console is headless (screen in memory only, no local keys).
#pragma once

#include <string>

namespace platform {

struct ConsoleChoice {
    enum class Kind { headless, device };
    Kind kind = Kind::headless;
    std::string path;
    // The setting named the console: only then, or at a local logon on the
    // terminal the door was started from, is the keyboard known to be the
    // sysop's.
    bool named = false;
    bool operator==(const ConsoleChoice&) const = default;
};

inline constexpr const char* controlling_tty_path = "/dev/tty";

// `setting` is the value of GABBLERY_CONSOLE (nullptr when unset).
ConsoleChoice choose_console(const char* setting, bool controlling_tty_is_callers_line);

// A terminal taken as a door's console is claimed with an exclusive lock on
// its device, held until released or until the door ends, so that doors
// started from one terminal (a BBS daemon's) do not all take it: a terminal
// that another live door holds is busy. `unknown`: its device could not be
// found or locked, and it is taken as before.
enum class ConsoleClaim { claimed, busy, unknown };
// Claims the terminal at `path` ("/dev/tty": the controlling terminal's
// device); `lock_fd` gets the descriptor that holds a claim, else -1.
ConsoleClaim claim_console_terminal(const std::string& path, int& lock_fd);
void release_console_claim(int& lock_fd);

// True when descriptor `fd` refers to the same device as the controlling
// terminal; false when either is missing.
bool controlling_tty_is(int fd);

}  // namespace platform
