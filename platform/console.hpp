// The local console: the in-memory screen, the sysop's terminal it is
// mirrored to (none when headless), and the keys decoded from that
// terminal. One instance for the whole run.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/render.hpp"
#include "platform/screen.hpp"
#include "platform/terminal.hpp"

namespace platform {

struct LocalConsole {
    Screen screen;
    std::unique_ptr<SysopTerminal> terminal;  // nullptr: headless
    RenderState render;
    std::deque<std::uint8_t> keys;      // decoded PC key codes
    std::vector<std::uint8_t> pending;  // terminal bytes of an unfinished key
    std::int64_t pending_since_ms = 0;
    bool sysop_known = false;  // the keyboard is known to be the sysop's
    // Nothing is drawn on the terminal until it is known not to be the
    // caller's line (console_show).
    bool held = false;
    // The claim on the terminal (console_choice), -1 when none is held; and
    // whether the terminal chosen was another live door's console, which
    // leaves this one headless.
    int claim_fd = -1;
    bool terminal_taken = false;
    // A terminal smaller than the screen is told so once, for a while.
    bool size_checked = false;
    std::string size_notice;
    std::int64_t size_notice_until_ms = 0;
};

LocalConsole& console();

// Mirrors the console to `terminal` from now on (nullptr: headless).
void console_attach(std::unique_ptr<SysopTerminal> terminal, bool sysop_known);
// Opens the terminal chosen by GABBLERY_CONSOLE and the controlling
// terminal; `callers_line_fd` is the caller's line when it is a descriptor.
// A terminal that GABBLERY_CONSOLE names and that cannot be opened gives
// its path and errno value (the console is then headless); error 0 means
// no failure. A missing controlling terminal, or a terminal that is already
// another live door's console, simply leaves it headless.
struct ConsoleOpenFailure {
    std::string path;
    int error = 0;
};
ConsoleOpenFailure console_open(int callers_line_fd);
// Draws the console from now on: the caller's line is open (and the console
// released if it is that line), or the door goes on or ends without one.
void console_show();
// Hands the terminal back as it was found.
void console_close();
// Once the caller's line is open on descriptor `callers_line_fd`: when the
// console's terminal is that same device and GABBLERY_CONSOLE did not name
// it, the console goes headless (the terminal is the caller's, not the
// sysop's), and what it read from there is not taken as local keys.
void console_release_if_line(int callers_line_fd);

// Sends what changed on the screen to the terminal.
void console_flush();
bool console_key_waiting();
// True when the next key is an extended one (0 and its scan code).
bool console_next_key_is_extended();
// `timeout_ms`, shortened to the quiet time while a key sequence is unfinished.
int console_wait_limit(int timeout_ms);
// A local logon on the terminal the door was started from: its keyboard is
// the sysop's.
void console_trust_keyboard();
// Waits for a key; the terminal is brought up to date first.
std::uint8_t console_read_key();
// Reads a line with simple echo and backspace, for the local logon.
std::string console_read_line(std::size_t max_length = 255);
void console_delay(int ms);
// Writes one byte through the screen's character output.
void console_write_char(std::uint8_t c);
void console_write(const std::string& text);

// The quiet time after which a lone ESC counts as the ESC key.
inline constexpr int esc_quiet_ms = 40;

}  // namespace platform
