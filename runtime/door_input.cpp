// Door input: the local keyboard and the caller's bytes merged into one
// stream, with the watchdog (minute refreshes of the status line, the
// inactivity and time endings, lost carrier) and the sysop's keys. Every
// loop keeps its order of tests but sleeps in the platform wait between
// passes, until a key, a byte, or the next second.
#include "runtime/door_input.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/wait.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/caller_text.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/multitasker.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"

namespace runtime {

void (*sysop_chat_hook)() = nullptr;
void (*drop_to_dos_hook)() = nullptr;
void (*broadcast_hook)() = nullptr;
void (*key_activity_hook)() = nullptr;

namespace {
// The watch step changes only at whole seconds of the session.
constexpr int watch_interval_ms = 1000;
// How often a long pass without waits (a backlog taken or posted) looks for
// a hang-up.
constexpr int hangup_look_ms = 100;
// Output held this long counts as the caller's inactivity: the limit after
// which the watchdog ends a silent session (three minutes unless the
// options set another; none when they leave it to the BBS).
std::int64_t held_output_limit_ms() {
    const std::optional<int> limit = idle_limit_seconds(door_config.options);
    if (!limit) return 3 * 60'000;
    return *limit == 0 ? std::numeric_limits<std::int64_t>::max() / 2 : *limit * std::int64_t{1000};
}
// A cursor-position report is a dozen bytes; the probe reads no more of it.
constexpr int probe_reply_limit = 64;

bool remote() { return caller_is_remote(caller_info); }

// An unfinished escape sequence (or a lone ESC) at the front of the caller's
// bytes, where in the ring it begins, and since when it has been that long.
// A lone ESC (or first byte of a character) found to be a key stays one
// until it is read, so a second look neither waits again nor joins it to a
// key that comes meanwhile.
struct CallerPending {
    std::size_t length = 0;
    std::int64_t since_ms = 0;
    std::uint16_t head = 0;
    bool lone_key = false;
};
CallerPending caller_pending;

// Whether the caller's wait is on a sequence that is still unfinished.
bool caller_sequence_waits() { return caller_pending.length != 0 && !caller_pending.lone_key; }

// The caller's unread bytes from the oldest, as many as a sequence can take.
std::vector<std::uint8_t> caller_front() {
    const ReceiveRing& r = serial_port().ring;
    std::vector<std::uint8_t> front;
    for (std::size_t i = r.head; i != r.tail && front.size() <= caller_sequence_max; i = (i + 1) % r.cells.size())
        front.push_back(r.cells[i]);
    return front;
}

void drop_caller_bytes(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) serial_rx_byte();
}

// Drops the escape sequences at the front of what the caller sent; true
// when a byte is left to be taken as a key. A sequence must be whole among
// the bytes that have arrived: what is unfinished after the quiet time is
// dropped, or, when it is a lone ESC, is the ESC key.
// Set when the last look stopped after a ring of sequences: what is left in
// the ring is then no reason to skip the wait.
bool flood_cut = false;

bool caller_key_ready() {
    flood_cut = false;
    if (!remote()) return false;
    // A flood of sequences is dropped a ring at a time, so the wait around
    // this still sees the sysop's keys and the clock.
    std::size_t dropped = 0;
    while (dropped < serial_port().ring.cells.size() && serial_rx_ready()) {
        const ReceiveRing& r = serial_port().ring;
        const std::uint8_t front = r.cells[r.head];
        if (std::exchange(runtime_state.caller_enter_open, false) && (front == 0 || front == '\n')) {
            serial_rx_byte();
            ++dropped;
            continue;
        }
        if (front != 0x1B && !caller_text_multibyte(front)) break;  // the common case, without a copy
        if (caller_pending.lone_key && caller_pending.head == r.head) return true;
        const auto scan = front == 0x1B ? scan_caller_escape : scan_caller_text;
        CallerSequence seq = scan(caller_front());
        if (seq.status == CallerSequence::Status::unfinished) {
            serial_receive();  // the rest may be on the line already
            seq = scan(caller_front());
        }
        if (seq.status == CallerSequence::Status::none) break;
        if (seq.status == CallerSequence::Status::unfinished) {
            const std::int64_t now = platform::clock().monotonic_ms();
            // One that began where another was read (by the ANSI probe, say)
            // has its own quiet time.
            if (caller_pending.length != seq.used || caller_pending.head != r.head)
                caller_pending = {seq.used, now, r.head};
            if (now - caller_pending.since_ms < caller_quiet_ms) return false;
            if (seq.used == 1) {
                caller_pending.lone_key = true;
                return true;
            }
        }
        caller_pending = {};
        drop_caller_bytes(seq.used);
        dropped += seq.used;
    }
    caller_pending = {};
    flood_cut = dropped >= serial_port().ring.cells.size();
    return !flood_cut && serial_rx_ready();
}

[[noreturn]] void watchdog_ending(SessionEnd why, const char* message, bool pause) {
    door_note_end(why);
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

// The sysop's keys that act while output is held, taken out of the queue
// wherever they stand. The others keep their order for the next key wait:
// F10 and Alt-D write to the caller, whose output is what is held.
bool acts_while_held(std::uint8_t scan) {
    return scan == sysop_key::f6 || scan == sysop_key::f7 || scan == sysop_key::f9 || scan == sysop_key::home;
}

void act_on_held_sysop_keys() {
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
        act_on_sysop_key(scan);
    }
}

void start_watch(InputWatch& w) {
    w.minute_mark = session_seconds();
    w.began = w.minute_mark;
    w.warned = false;
    status_line_show(false);
    w.expiry_count = 0;
}

// The one line, with the bell, that tells a caller who only reads that the
// session ends soon unless a key comes.
void warn_of_inactivity(int seconds_left) {
    door_beep();
    door_set_color(color::light_red, color::black);
    door_writeln("\xFE No key for a while: press any key within " + std::to_string(seconds_left) +
                 " seconds to stay on-line.");
}

// The inactivity limit that the options set: warned before (in chat mode),
// ended at.
void watch_idle_limit(InputWatch& w, int limit_s) {
    const std::int32_t idle_s = seconds_since(w.began, session_seconds());
    if (idle_s >= limit_s) watchdog_ending(SessionEnd::inactivity, "Keyboard input time has expired!", true);
    const int lead = idle_warning_lead_seconds(limit_s);
    if (w.warn_reader && !w.warned && idle_s >= limit_s - lead) {
        w.warned = true;
        if (w.before_warning) w.before_warning();
        warn_of_inactivity(limit_s - idle_s);
        if (w.after_warning) w.after_warning();
    }
}

void watch_step(InputWatch& w) {
    const std::optional<int> idle_limit = idle_limit_seconds(door_config.options);
    if (seconds_since(w.minute_mark, session_seconds()) > 60) {
        status_line_show(false);
        w.minute_mark = session_seconds();
        ++w.expiry_count;
        if (!idle_limit && w.expiry_count == 3)
            watchdog_ending(SessionEnd::inactivity, "Keyboard input time has expired!", true);
    }
    if (idle_limit && *idle_limit > 0) watch_idle_limit(w, *idle_limit);
    if (time_left_minutes() < 1) watchdog_ending(SessionEnd::time_limit, "Sorry, your time has expired!", true);
    if (runtime_state.multitasker != MultitaskerKind::none) multitasker_release();
}

// Sleeps until a key or a byte arrives, or `timeout_ms` passes; a wait for
// the caller alone (`for_keys` false) sleeps on while a local key waits.
void idle(int timeout_ms, bool for_keys = true) {
    // The caller's line first: the sysop's screen is drawn while its bytes
    // travel.
    serial_flush();
    platform::console_flush();
    // Reading the terminal first keeps an unread key from waking the wait at
    // once (a spin), and lets an unfinished key sequence resolve on time. A
    // key or byte that came in while the door was writing ends the wait now:
    // its descriptor has been read and would not wake it. An unfinished
    // sequence from the caller waits out its quiet time instead.
    const bool key = platform::console_key_waiting();
    if (for_keys && key) return;
    if (caller_sequence_waits()) {
        const std::int64_t left = caller_pending.since_ms + caller_quiet_ms - platform::clock().monotonic_ms();
        const int quiet_left = static_cast<int>(std::clamp<std::int64_t>(left, 1, caller_quiet_ms));
        timeout_ms = timeout_ms < 0 ? quiet_left : std::min(timeout_ms, quiet_left);
    } else if (remote() && serial_rx_ready() && !flood_cut) {
        return;
    }
    platform::wait_for_activity(platform::console_wait_limit(timeout_ms));
}

enum class Got { key, byte, nothing, sysop_key };

// One pass of the wait: a local key before the caller's byte.
Got poll_sources(std::uint8_t& v) {
    if (platform::console_key_waiting()) {
        v = door_read_local_key();
        return v != 0 ? Got::key : Got::sysop_key;
    }
    if (caller_key_ready()) {
        v = door_read_caller_key();
        return Got::byte;
    }
    return Got::nothing;
}
}  // namespace

std::int64_t door_serve_while_held(std::int64_t held_ms) {
    act_on_held_sysop_keys();
    const char* message = nullptr;
    bool pause = true;
    SessionEnd why = SessionEnd::time_limit;
    if (time_left_minutes() < 1) {
        message = "Sorry, your time has expired!";
    } else if (held_ms > held_output_limit_ms()) {
        message = "Keyboard input time has expired!";
        why = SessionEnd::inactivity;
    } else if (!serial_carrier()) {
        message = "Loss of Carrier Detected!  Returning to BBS!";
        pause = false;
        why = SessionEnd::carrier_lost;
    }
    if (!message) {
        // The time left changes at the session's whole minutes; the carrier
        // and the keys wake the wait themselves.
        const std::int64_t session_ms = platform::clock().monotonic_ms() - runtime_state.start_ms;
        const std::int64_t to_minute = session_ms < 0 ? watch_interval_ms : 60'000 - session_ms % 60'000;
        return std::min(to_minute, held_output_limit_ms() - held_ms + 1);
    }
    serial_abandon_waits();  // the message goes as far as the line takes it at once
    watchdog_ending(why, message, pause);
}

std::uint8_t door_read_local_key() {
    const std::uint8_t c = platform::console_read_key();
    if (c != 0) return c;
    act_on_sysop_key(platform::console_read_key());
    return 0;
}

void door_watch_begin(InputWatch& w) {
    start_watch(w);
    if (remote() && !serial_carrier())
        watchdog_ending(SessionEnd::carrier_lost, "Loss of Carrier Detected!  Returning to BBS!", false);
}

bool door_watched_wait(InputWatch& w, int max_ms) {
    while (platform::console_next_key_is_extended()) {
        door_read_local_key();
        door_watch_begin(w);
    }
    if (platform::console_key_waiting() || caller_key_ready()) return true;
    watch_step(w);
    // The watch steps run at least once a second, whatever the caller waits for.
    idle(max_ms < 0 ? watch_interval_ms : std::min(max_ms, watch_interval_ms));
    return false;
}

std::uint8_t door_read_key() {
    // A caller whose bytes never stop would otherwise keep every pass from
    // reaching the watch step: it runs at least once a second regardless.
    static std::int64_t last_step_ms = 0;
    std::uint8_t v = 0;
    Got got = Got::sysop_key;
    while (got == Got::sysop_key) {
        InputWatch w;
        door_watch_begin(w);
        while ((got = poll_sources(v)) == Got::nothing) {
            watch_step(w);
            last_step_ms = platform::clock().monotonic_ms();
            idle(watch_interval_ms);
        }
        const std::int64_t now = platform::clock().monotonic_ms();
        if (now - last_step_ms >= watch_interval_ms || now < last_step_ms) {
            watch_step(w);
            last_step_ms = now;
        }
    }
    if (key_activity_hook) key_activity_hook();
    return v;
}

bool door_key_waiting() {
    // A sysop key is acted on here: a loop that only tests for keys (chat
    // mode's scans) then goes on, instead of blocking in door_read_key until
    // the caller types.
    while (platform::console_next_key_is_extended()) door_read_local_key();
    return platform::console_key_waiting() || caller_key_ready();
}

bool door_caller_key_waiting() { return caller_key_ready(); }

std::uint8_t door_read_caller_key() {
    const std::uint8_t c = take_caller_key();
    caller_pending = {};
    runtime_state.caller_enter_open = c == '\r';
    return c;
}

void door_read_line(String255& line, std::size_t keep) {
    keep = std::min(keep, String255::capacity);
    std::string buffer;
    // The bell for a refused key waits while more keys are queued (a paste
    // rings once), and rings before anything else is echoed.
    bool bell_owed = false;
    for (std::uint8_t c = door_read_key(); c != '\r'; c = door_read_key()) {
        // DEL is the Backspace key of many terminals.
        const bool erase = c == '\b' || c == 0x7F;
        const bool refused = !erase && buffer.size() >= keep;
        if (!refused && std::exchange(bell_owed, false)) door_beep();
        if (refused) {
            bell_owed = door_key_waiting();
            if (!bell_owed) door_beep();
        } else if (erase) {
            if (buffer.empty()) continue;
            buffer.pop_back();
            door_write("\b \b");
        } else {
            buffer.push_back(static_cast<char>(c));
            const std::uint8_t shown = caller_key_shown(c);
            door_write(std::string_view(reinterpret_cast<const char*>(&shown), 1));
        }
    }
    if (bell_owed) door_beep();
    line = buffer;
    door_writeln("");
}

void door_check_hangup() {
    // The exit steps (a leaving notice posted) must not end the door again.
    if (platform::halting()) return;
    static std::int64_t last_look = 0;
    const std::int64_t now = platform::clock().monotonic_ms();
    if (now >= last_look && now - last_look < hangup_look_ms && last_look != 0) return;
    last_look = now;
    platform::halt_if_terminated();
    if (remote() && !serial_carrier())
        watchdog_ending(SessionEnd::carrier_lost, "Loss of Carrier Detected!  Returning to BBS!", false);
}

void door_idle_wait(int max_ms) {
    if (!door_key_waiting()) idle(max_ms);
}

std::int16_t serial_wait_byte(std::uint16_t seconds) {
    std::uint16_t last = platform::bios_ticks();
    std::int32_t budget = 18 * seconds;
    while (serial_carrier()) {
        act_on_held_sysop_keys();  // the sysop can end a probe that never ends
        if (serial_rx_ready()) return serial_rx_byte();
        const std::uint16_t ticks = platform::bios_ticks();
        if (ticks != last) {
            last = ticks;
            if (--budget <= 0) return -1;
        }
        idle(55, false);  // about one tick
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
