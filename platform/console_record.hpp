// The local console's record: the in-memory screen, the sysop's terminal
// it is mirrored to, the keys waiting. One for the whole run; console.*
// drives it, and the attach server reads its screen and queues viewers'
// keys in it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/render.hpp"
#include "platform/screen.hpp"
#include "platform/size_notice.hpp"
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
    int size_notice_for_ms = size_notice_ms;
};

LocalConsole& console();

}  // namespace platform
