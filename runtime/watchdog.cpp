// The watchdog: the status line's minute refreshes, the inactivity and
// time endings, lost carrier, and the ending signals between waits.
#include "runtime/watchdog.hpp"
#include "runtime/records.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/multitasker.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"
#include "runtime/sysop_keys.hpp"

namespace runtime {

namespace {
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

bool remote() { return caller_is_remote(caller_info); }

std::int64_t& hangup_last_look_ms = runtime_records().hangup_last_look_ms;  // of door_check_hangup
}  // namespace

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

void watch_start(InputWatch& w) {
    w.minute_mark = session_seconds();
    w.began = w.minute_mark;
    w.warned = false;
    status_line_show(false);
    w.expiry_count = 0;
}

namespace {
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
}  // namespace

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

std::int64_t door_serve_while_held(std::int64_t held_ms) {
    sysop_keys_act_while_held();
    const char* message = nullptr;
    bool pause = true;
    SessionEnd why = SessionEnd::time_limit;
    if (time_left_minutes() < 1) {
        message = "Sorry, your time has expired!";
    } else if (held_ms > held_output_limit_ms()) {
        message = "Keyboard input time has expired!";
        why = SessionEnd::inactivity;
    } else if (!serial_carrier()) {
        message = carrier_lost_message;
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

void door_watch_begin(InputWatch& w) {
    watch_start(w);
    if (remote() && !serial_carrier()) watchdog_ending(SessionEnd::carrier_lost, carrier_lost_message, false);
}

void door_check_hangup() {
    // The exit steps (a leaving notice posted) must not end the door again.
    if (platform::halting()) return;
    const std::int64_t now = platform::clock().monotonic_ms();
    if (now >= hangup_last_look_ms && now - hangup_last_look_ms < hangup_look_ms && hangup_last_look_ms != 0) return;
    hangup_last_look_ms = now;
    platform::halt_if_terminated();
    if (remote() && !serial_carrier()) watchdog_ending(SessionEnd::carrier_lost, carrier_lost_message, false);
}

}  // namespace runtime
