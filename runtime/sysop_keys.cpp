// The sysop's keys: F6 and F7 (five minutes less or more), F9 (the end),
// F10 (chat), Alt-D (the shell), HOME (the status line's help).
#include "runtime/sysop_keys.hpp"
#include "runtime/records.hpp"

#include <vector>

#include "platform/console.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"

namespace runtime {

void (*&sysop_chat_hook)() = runtime_records().hooks.sysop_chat;
void (*&drop_to_dos_hook)() = runtime_records().hooks.drop_to_dos;
void (*&broadcast_hook)() = runtime_records().hooks.broadcast;
void (*&key_activity_hook)() = runtime_records().hooks.key_activity;

void sysop_key_act(std::uint8_t scan) {
    switch (scan) {
    case sysop_key::f4:
        if (broadcast_hook) broadcast_hook();
        break;
    case sysop_key::f6:
        caller_info.minutes_allowed = static_cast<std::int16_t>(caller_info.minutes_allowed - 5);
        status_line_show(false);
        break;
    case sysop_key::f7:
        caller_info.minutes_allowed = static_cast<std::int16_t>(caller_info.minutes_allowed + 5);
        status_line_show(false);
        break;
    case sysop_key::f9: door_note_end(SessionEnd::sysop_key), door_halt(0);
    case sysop_key::f10:
        if (!runtime_state.sysop_chat_active && sysop_chat_hook) sysop_chat_hook();
        break;
    case sysop_key::alt_d:
        if (drop_to_dos_hook) drop_to_dos_hook();
        break;
    case sysop_key::home:
        runtime_state.status_help_shown = !runtime_state.status_help_shown;
        status_line_show(true);
        break;
    default: break;
    }
}

namespace {
// The sysop's keys that act while output is held, taken out of the queue
// wherever they stand. The others keep their order for the next key wait:
// F10 and Alt-D write to the caller, whose output is what is held.
bool acts_while_held(std::uint8_t scan) {
    return scan == sysop_key::f6 || scan == sysop_key::f7 || scan == sysop_key::f9 || scan == sysop_key::home;
}
}  // namespace

void sysop_keys_act_while_held() {
    platform::console_key_waiting();
    auto& keys = platform::console().keys;
    std::vector<std::uint8_t> scans;
    for (std::size_t i = 0; i + 1 < keys.size();) {
        if (keys[i] != 0) {
            ++i;
        } else if (acts_while_held(keys[i + 1])) {
            scans.push_back(keys[i + 1]);
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i),
                       keys.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else {
            i += 2;
        }
    }
    for (std::uint8_t scan : scans) {
        // The caller's side takes nothing now: the ending does not wait for it.
        if (scan == sysop_key::f9) serial_abandon_waits();
        sysop_key_act(scan);
    }
}

std::uint8_t door_read_local_key() {
    const std::uint8_t c = platform::console_read_key();
    if (c != 0) return c;
    sysop_key_act(platform::console_read_key());
    return 0;
}

}  // namespace runtime
