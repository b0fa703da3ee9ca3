// The caller's bytes with a deadline, and the caller's terminal asked
// whether it speaks ANSI.
#include "runtime/caller_probe.hpp"

#include "platform/clock.hpp"
#include "runtime/caller_input.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/serial.hpp"
#include "runtime/sysop_keys.hpp"

namespace runtime {

namespace {
// A cursor-position report is a dozen bytes; the probe reads no more of it.
constexpr int probe_reply_limit = 64;

bool remote() { return caller_is_remote(caller_info); }
}  // namespace

std::int16_t serial_wait_byte(std::uint16_t seconds) {
    std::uint16_t last = platform::bios_ticks();
    std::int32_t budget = 18 * seconds;
    while (serial_carrier()) {
        sysop_keys_act_while_held();  // the sysop can end a probe that never ends
        if (serial_rx_ready()) return serial_rx_byte();
        const std::uint16_t ticks = platform::bios_ticks();
        if (ticks != last) {
            last = ticks;
            if (--budget <= 0) return -1;
        }
        input_idle(55, false);  // about one tick
    }
    door_note_end(SessionEnd::carrier_lost);
    door_halt(0);
}

bool door_detect_ansi() {
    if (!remote()) return true;
    // Both drains are bounded: a caller who never stops sending would
    // otherwise keep the door in them for good.
    for (int i = 0; i < 1024 && serial_carrier() && serial_rx_ready(); ++i) serial_rx_byte();
    door_write("\x1b[6n\b \b\b \b\b \b\b \b");
    const std::int16_t reply = serial_wait_byte(caller_info.baud_rate < 2400 ? 6 : 3);
    if (reply != 0x1B) return false;
    bool more = true;
    for (int i = 0; i < probe_reply_limit && more && serial_carrier(); ++i) more = serial_wait_byte(1) != -1;
    return true;
}

}  // namespace runtime
