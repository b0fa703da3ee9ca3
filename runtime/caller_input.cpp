// The caller's bytes taken as keys: the escape sequences of their
// terminal's function and arrow keys dropped, the NUL or LF that completes
// an Enter dropped, a flood of sequences cut a ring at a time.
#include "runtime/caller_input.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/wait.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/caller_text.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"

namespace runtime {

namespace {
bool remote() { return caller_is_remote(caller_info); }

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

CallerInputState& state = runtime_records().caller_input;
}  // namespace

bool caller_drop_to_key() {
    state.flood_cut = false;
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
        if (state.pending.lone_key && state.pending.head == r.head) return true;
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
            if (state.pending.length != seq.used || state.pending.head != r.head)
                state.pending = {seq.used, now, r.head};
            if (now - state.pending.since_ms < caller_quiet_ms) return false;
            if (seq.used == 1) {
                state.pending.lone_key = true;
                return true;
            }
        }
        state.pending = {};
        drop_caller_bytes(seq.used);
        dropped += seq.used;
    }
    state.pending = {};
    state.flood_cut = dropped >= serial_port().ring.cells.size();
    return !state.flood_cut && serial_rx_ready();
}

bool caller_sequence_unfinished() { return state.pending.length != 0 && !state.pending.lone_key; }
bool caller_flood_cut() { return state.flood_cut; }
bool door_caller_key_waiting() { return caller_drop_to_key(); }

std::uint8_t door_read_caller_key() {
    const std::uint8_t c = take_caller_key();
    state.pending = {};
    runtime_state.caller_enter_open = c == '\r';
    return c;
}

// Sleeps until a key or a byte arrives, or `timeout_ms` passes; a wait for
// the caller alone (`for_keys` false) sleeps on while a local key waits.
void input_idle(int timeout_ms, bool for_keys) {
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
    if (caller_sequence_unfinished()) {
        const std::int64_t left = state.pending.since_ms + caller_quiet_ms - platform::clock().monotonic_ms();
        const int quiet_left = static_cast<int>(std::clamp<std::int64_t>(left, 1, caller_quiet_ms));
        timeout_ms = timeout_ms < 0 ? quiet_left : std::min(timeout_ms, quiet_left);
    } else if (remote() && serial_rx_ready() && !caller_flood_cut()) {
        return;
    }
    platform::wait_for_activity(platform::console_wait_limit(timeout_ms));
}

}  // namespace runtime
