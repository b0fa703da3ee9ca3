// Door input: the local keyboard and the caller's bytes merged into one
// stream, with the watchdog (minute refreshes of the status line, the
// inactivity and time endings, lost carrier) and the sysop's keys. Every
// loop keeps its order of tests but sleeps in the platform wait between
// passes, until a key, a byte, or the next second.
#include "runtime/door_input.hpp"

#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/wait.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/multitasker.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"

void (*sysop_chat_hook)() = nullptr;
void (*drop_to_dos_hook)() = nullptr;

namespace {
// The watch step changes only at whole seconds of the session.
constexpr int watch_interval_ms = 1000;

bool remote() { return caller_info.baud_rate != 0; }
std::int32_t now_seconds() { return session_seconds(); }

[[noreturn]] void watchdog_ending(const char* message, bool pause) {
    door_goto_xy(1, 23);
    door_set_color(color::yellow, color::black);
    door_writeln("");
    door_writeln(message);
    if (pause) {
        serial_flush();  // the caller reads the message during the pause
        platform::console_delay(1000);
    }
    door_halt(0);
}

void act_on_sysop_key(std::uint8_t scan) {
    switch (scan) {
    case sysop_key::f6:
        caller_info.minutes_allowed = static_cast<std::int16_t>(caller_info.minutes_allowed - 5);
        status_line_show(false);
        break;
    case sysop_key::f7:
        caller_info.minutes_allowed = static_cast<std::int16_t>(caller_info.minutes_allowed + 5);
        status_line_show(false);
        break;
    case sysop_key::f9: door_halt(0);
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

void start_watch(InputWatch& w) {
    w.minute_mark = now_seconds();
    status_line_show(false);
    w.expiry_count = 0;
}

void watch_step(InputWatch& w) {
    if (seconds_since(w.minute_mark, now_seconds()) > 60) {
        status_line_show(false);
        w.minute_mark = now_seconds();
        ++w.expiry_count;
        if (w.expiry_count == 3) watchdog_ending("Keyboard input time has expired!", true);
    }
    if (time_left_minutes() < 1) watchdog_ending("Sorry, your time has expired!", true);
    if (runtime_state.multitasker != MultitaskerKind::none) multitasker_release();
}

// Sleeps until a key or a byte arrives, or `timeout_ms` passes; a wait for
// the caller alone (`for_keys` false) sleeps on while a local key waits.
void idle(int timeout_ms, bool for_keys = true) {
    platform::console_flush();
    serial_flush();
    // Reading the terminal first keeps an unread key from waking the wait at
    // once (a spin), and lets an unfinished key sequence resolve on time. A
    // key or byte that came in while the door was writing ends the wait now:
    // its descriptor has been read and would not wake it.
    const bool key = platform::console_key_waiting();
    if ((for_keys && key) || (remote() && serial_rx_ready())) return;
    platform::wait_for_activity(platform::console_wait_limit(timeout_ms));
}

enum class Got { key, byte, nothing, sysop_key };

// One pass of the wait: a local key before the caller's byte.
Got poll_sources(std::uint8_t& v) {
    if (platform::console_key_waiting()) {
        v = door_read_local_key();
        return v != 0 ? Got::key : Got::sysop_key;
    }
    if (remote() && serial_rx_ready()) {
        v = serial_rx_byte();
        return Got::byte;
    }
    return Got::nothing;
}
}  // namespace

std::uint8_t door_read_local_key() {
    const std::uint8_t c = platform::console_read_key();
    if (c != 0) return c;
    act_on_sysop_key(platform::console_read_key());
    return 0;
}

void door_watch_begin(InputWatch& w) {
    start_watch(w);
    if (remote() && !serial_carrier()) watchdog_ending("Loss of Carrier Detected!  Returning to BBS!", false);
}

bool door_watched_wait(InputWatch& w, int max_ms) {
    while (platform::console_next_key_is_extended()) {
        door_read_local_key();
        door_watch_begin(w);
    }
    if (platform::console_key_waiting() || (remote() && serial_rx_ready())) return true;
    watch_step(w);
    idle(max_ms);
    return false;
}

std::uint8_t door_read_key() {
    std::uint8_t v = 0;
    Got got = Got::sysop_key;
    while (got == Got::sysop_key) {
        InputWatch w;
        door_watch_begin(w);
        while ((got = poll_sources(v)) == Got::nothing) {
            watch_step(w);
            idle(watch_interval_ms);
        }
    }
    return v;
}

bool door_key_waiting() {
    // A sysop key is acted on here: a loop that only tests for keys (chat
    // mode's scans) then goes on, instead of blocking in door_read_key until
    // the caller types.
    while (platform::console_next_key_is_extended()) door_read_local_key();
    return platform::console_key_waiting() || (remote() && serial_rx_ready());
}

void door_read_line(String255& line) {
    std::string buffer;
    for (std::uint8_t c = door_read_key(); c != '\r'; c = door_read_key()) {
        if (c == '\b') {
            if (buffer.empty()) continue;
            buffer.pop_back();
            door_write("\b");
        } else {
            if (buffer.size() < 255) buffer.push_back(static_cast<char>(c));
            door_write(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    line = buffer;
    door_writeln("");
}

void door_idle_wait(int max_ms) {
    if (!door_key_waiting()) idle(max_ms);
}

std::int16_t serial_wait_byte(std::uint16_t seconds) {
    std::uint16_t last = platform::bios_ticks();
    std::int32_t budget = 18 * seconds;
    while (serial_carrier()) {
        if (serial_rx_ready()) return serial_rx_byte();
        const std::uint16_t ticks = platform::bios_ticks();
        if (ticks != last) {
            last = ticks;
            if (--budget <= 0) return -1;
        }
        idle(55, false);  // about one tick
    }
    door_halt(0);
}

bool door_detect_ansi() {
    if (!remote()) return true;
    while (serial_carrier() && serial_rx_ready()) serial_rx_byte();
    door_write("\x1b[6n\b \b\b \b\b \b\b \b");
    const std::int16_t reply = serial_wait_byte(caller_info.baud_rate < 2400 ? 6 : 3);
    if (reply != 0x1B) return false;
    bool more = true;
    while (more && serial_carrier()) more = serial_wait_byte(1) != -1;
    return true;
}
