// Door input: the local keyboard and the caller's bytes merged into one
// stream (caller_input), watched (watchdog), with the sysop's keys acted on
// (sysop_keys); line input. Every loop keeps its order of tests but sleeps
// in the platform wait between passes, until a key, a byte, or the next
// second.
#include "runtime/door_input.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/wait.hpp"
#include "runtime/caller_input.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/caller_probe.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"
#include "runtime/sysop_keys.hpp"
#include "runtime/watchdog.hpp"

namespace runtime {

namespace {
// When door_read_key last ran the watch step.
std::int64_t& last_step_ms = runtime_records().input_last_step_ms;

enum class Got { key, byte, nothing, sysop_key };

// One pass of the wait: a local key before the caller's byte.
Got poll_sources(std::uint8_t& v) {
    if (platform::console_key_waiting()) {
        v = door_read_local_key();
        return v != 0 ? Got::key : Got::sysop_key;
    }
    if (caller_drop_to_key()) {
        v = door_read_caller_key();
        return Got::byte;
    }
    return Got::nothing;
}
}  // namespace

bool door_watched_wait(InputWatch& w, int max_ms) {
    while (platform::console_next_key_is_extended()) {
        door_read_local_key();
        door_watch_begin(w);
    }
    if (platform::console_key_waiting() || caller_drop_to_key()) return true;
    watch_step(w);
    // The watch steps run at least once a second, whatever the caller waits for.
    input_idle(max_ms < 0 ? watch_interval_ms : std::min(max_ms, watch_interval_ms));
    return false;
}

std::uint8_t door_read_key() {
    // A caller whose bytes never stop would otherwise keep every pass from
    // reaching the watch step: it runs at least once a second regardless.
    std::uint8_t v = 0;
    Got got = Got::sysop_key;
    while (got == Got::sysop_key) {
        InputWatch w;
        door_watch_begin(w);
        while ((got = poll_sources(v)) == Got::nothing) {
            watch_step(w);
            last_step_ms = platform::clock().monotonic_ms();
            input_idle(watch_interval_ms);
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
    return platform::console_key_waiting() || caller_drop_to_key();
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

void door_idle_wait(int max_ms) {
    if (!door_key_waiting()) input_idle(max_ms);
}

}  // namespace runtime
