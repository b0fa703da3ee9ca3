#include "runtime/serial.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/line_open.hpp"
#include "platform/process.hpp"
#include "platform/wait.hpp"
#include "runtime/door.hpp"
#include "runtime/door_words.hpp"
#include "runtime/records.hpp"
#include "runtime/serial_line_choice.hpp"
#include "runtime/serial_settings.hpp"

namespace runtime {

namespace {
SerialPort& the_port = runtime_records().serial.port;
platform::CallerLine*& the_line = runtime_records().serial.line;
std::unique_ptr<platform::CallerLine>& owned_line = runtime_records().serial.owned_line;
int& watched_fd = runtime_records().serial.watched_fd;

// Send waits sleep until something can change what they wait for. Only a
// line whose modem lines wake no wait is looked at on a clock: CTS every
// timer tick in the CTS wait, the carrier this often in the others.
constexpr int cts_look_ms = 55;
constexpr int carrier_look_ms = 250;
// One look at the line reads at most this much, so a flood cannot keep the
// door in its receive side.
constexpr int reads_per_look = 8;
// Once the door is ending, its last lines wait for a line that takes
// nothing no longer than this; a slow line that takes them waits on.
constexpr std::int64_t ending_stall_ms = 500;

std::int64_t& held_since_ms = runtime_records().serial.held_since_ms;
// When the held hook must run again at the latest. One from an earlier hold
// may be early, never late: it wakes one wait for nothing at most.
std::int64_t& hook_due_ms = runtime_records().serial.hook_due_ms;
bool& waits_abandoned = runtime_records().serial.waits_abandoned;

bool receive_from_wait(int) {
    serial_receive();
    return true;
}

// The line wakes the wait only while the ring has room for what it brings:
// the rest stays in the kernel, and the wait does not spin on it.
void watch() {
    if (watched_fd >= 0 || !the_line || the_line->hung_up() || ring_room(the_port.ring) == 0) return;
    watched_fd = the_line->input_fd();
    if (watched_fd >= 0) platform::wait_add_source(watched_fd, receive_from_wait);
}
void unwatch() {
    if (watched_fd >= 0) platform::wait_remove_source(watched_fd);
    watched_fd = -1;
}

// Takes from the line what the ring has room for; with `beyond_room`, as
// the receive interrupt would, dropping what does not fit.
void receive_into_ring(bool beyond_room) {
    std::uint8_t buffer[512];
    for (int i = 0; i < reads_per_look; ++i) {
        const std::size_t want = beyond_room ? sizeof buffer : std::min(sizeof buffer, ring_room(the_port.ring));
        if (want == 0) break;
        const std::size_t n = the_line->receive(buffer, want);
        if (n == 0) break;
        for (std::size_t k = 0; k < n; ++k) ring_receive(the_port.ring, buffer[k]);
    }
    if (the_line->hung_up() || ring_room(the_port.ring) == 0)
        unwatch();
    else
        watch();
}

void apply_modem_control() {
    the_line->set_modem_lines((the_port.modem_control & 0x01) != 0, (the_port.modem_control & 0x02) != 0);
}

// Once the door is ending, an XOFF no longer holds its last lines: a caller
// who said XOFF and never XON would otherwise keep an ended door alive.
bool ending() { return platform::halting() || waits_abandoned; }
bool held_by_xoff() { return the_port.ring.xon_xoff && the_port.ring.xoff && !ending(); }

// Whether a send wait may go on: while the session runs (the held hook
// bounds it), and once the door is ending, until a stall lasts too long.
bool may_wait() {
    if (waits_abandoned) return false;
    if (!platform::halting() || held_since_ms < 0) return true;
    return platform::clock().monotonic_ms() - held_since_ms < ending_stall_ms;
}

void output_moved() { held_since_ms = -1; }

// One sleep while output is held, the sysop's screen brought up to date
// first; then the door's input side may act (its keys, its clock). It
// sleeps until room to write (`for_output`), a byte from the caller, a key,
// a signal, or the first deadline: the wait's own `limit_ms` (negative:
// none), the held hook's next look, the end of an ending's stall, the next
// look at modem lines that wake nothing.
void held_sleep(bool for_output, std::int64_t limit_ms, int modem_look_ms) {
    std::int64_t now = platform::clock().monotonic_ms();
    if (held_since_ms < 0) held_since_ms = now;
    std::int64_t timeout = limit_ms;
    const auto by = [&timeout](std::int64_t ms) {
        ms = std::max<std::int64_t>(ms, 0);
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (serial_held_hook && !ending()) by(hook_due_ms - now);
    if (platform::halting()) by(held_since_ms + ending_stall_ms - now);
    if (the_line->modem_lines_polled()) by(modem_look_ms);
    platform::console_flush();
    platform::console_key_waiting();  // the terminal's bytes are taken, so they wake the wait once
    // Under XOFF with a full ring, the XON may stand behind what fills it:
    // the line is read on, as the UART would. Otherwise a full ring leaves
    // the line's input out of the wait, which would else return at once.
    const bool beyond_room = held_by_xoff() && ring_room(the_port.ring) == 0;
    const int wait_ms = platform::console_wait_limit(static_cast<int>(std::min<std::int64_t>(timeout, 3'600'000)));
    platform::line_wait(*the_line, for_output, wait_ms, beyond_room || ring_room(the_port.ring) > 0);
    receive_into_ring(beyond_room);
    now = platform::clock().monotonic_ms();
    if (serial_held_hook && !ending()) hook_due_ms = now + serial_held_hook(now - held_since_ms);
}

// A byte's budget starts when it must first wait: the clock is not read
// for the bytes that never do.
struct LazyBudget {
    bool started = false;
    TickBudget ticks;
};

// While the session goes on, the held hook bounds every send wait (it ends
// a session held for the inactivity limit), and nothing for the caller is
// dropped meanwhile: a byte's budget gives up on bytes only without it.
bool session_bounds_waits() { return serial_held_hook && !ending(); }

// One sleep inside a send wait, at most until the byte's budget is spent;
// false once it is, or the door is ending and its time to send is up.
bool sleep_in_budget(LazyBudget& budget, bool for_output, int modem_look_ms = carrier_look_ms) {
    if (!may_wait()) return false;
    if (session_bounds_waits()) {
        held_sleep(for_output, -1, modem_look_ms);
        return true;
    }
    if (!budget.started) budget = {true, {platform::bios_ticks(), send_budget_ticks}};
    held_sleep(for_output, budget.ticks.ms_left(platform::bios_ticks()), modem_look_ms);
    return budget.ticks.spend(platform::bios_ticks());
}

// Without a held hook, untimed: it ends when the caller sends any byte or
// the carrier drops. The hook bounds it.
void wait_while_xoff() {
    while (held_by_xoff() && serial_carrier()) held_sleep(false, -1, carrier_look_ms);
}

void open_on(platform::CallerLine* line) {
    the_line = line;
    ring_reset(the_port.ring);
    the_port.modem_control |= 0x0B;
    apply_modem_control();
    serial_set_fifo(14);
    the_port.open = true;
    watch();
}
}  // namespace

std::int64_t (*&serial_held_hook)(std::int64_t held_ms) = runtime_records().serial.held_hook;
std::string& serial_line_label = runtime_records().serial.line_label;

const SerialPort& serial_port() { return the_port; }

void serial_abandon_waits() { waits_abandoned = true; }

namespace {
std::string open_callers_line(std::int16_t port) {
    if (the_port.open) return {};
    CallerLineWiring wiring;
    if (port >= 1 && port <= 4) {
        wiring.com = platform::com_port_line(port);
        wiring.com_is_console = platform::com_port_default_is_console(port);
    }
    wiring.local = platform::local_line();
    wiring.telnet = platform::telnet_setting();
    wiring.door32_handle_open = platform::descriptor_open(door32_line.handle);
    wiring.door32_handle_socket = platform::descriptor_is_connected_socket(door32_line.handle);
    const CallerLineChoice choice = choose_caller_line(port, door32_line, local_logon_requested(), wiring);
    if (choice.refused)
        return "\xfe ERROR: Unable to open " + choice.label + " (the system console; GABBLERY_COM" +
               std::to_string(port) + " must name it)!";
    if (choice.target.kind == platform::LineTarget::Kind::none) {
        // Nothing to reach the caller by: the session runs on the console
        // alone, as a local one, instead of ending on a carrier it never had.
        caller_info.baud_rate = 0;
        return {};
    }
    platform::LineEnds ends;
    if (const int e = platform::line_ends_open(choice.target, ends))
        return "\xfe ERROR: Unable to open " + choice.label + " (" + std::strerror(e) + ")!";
    platform::console_release_if_line(ends.in_fd);
    if (ends.out_fd != ends.in_fd) platform::console_release_if_line(ends.out_fd);
    owned_line = platform::fd_line(ends, choice.options);
    open_on(owned_line.get());
    serial_line_label = choice.label + (choice.options.telnet ? ", telnet" : "");
    if (caller_info.baud_rate == 0) caller_info.baud_rate = nominal_line_speed;
    return {};
}
}  // namespace

std::string serial_open(std::int16_t port) {
    if (std::string failure = open_callers_line(port); !failure.empty()) return failure;
    platform::console_show();
    return {};
}

void serial_attach(platform::CallerLine* line) {
    unwatch();
    the_line = nullptr;
    owned_line.reset();
    if (line) {
        the_port.open = false;
        open_on(line);
    } else {
        the_port = SerialPort{};
        held_since_ms = -1;
        hook_due_ms = 0;
        waits_abandoned = false;
        serial_held_hook = nullptr;
    }
}

bool serial_is_open() { return the_port.open; }

std::vector<int> serial_line_fds() {
    std::vector<int> fds;
    if (!the_port.open || !the_line) return fds;
    for (int fd : {the_line->input_fd(), the_line->output_fd()})
        if (fd >= 0) fds.push_back(fd);
    return fds;
}

void serial_set_speed(std::int32_t speed) {
    if (speed <= 0) return;
    the_port.divisor = uart_divisor(speed);
    if (the_line) the_line->set_rate(uart_rate(speed));
}

void serial_set_line(int data_bits, int parity, int stop_bits) {
    const auto lcr = uart_line_control(data_bits, parity, stop_bits);
    if (!lcr) return;
    the_port.line_control = *lcr;
    if (the_line) the_line->set_format(data_bits, parity, stop_bits);
}

void serial_set_fifo(int level) { the_port.fifo_control = uart_fifo_control(level); }

void serial_configure(std::int32_t speed, int data_bits, char parity, int stop_bits) {
    if (!the_port.open) return;
    serial_set_speed(speed);
    serial_set_line(data_bits, parity_code(parity), stop_bits);
}

void serial_close() {
    if (!the_port.open) return;
    the_port.open = false;
    serial_set_fifo(0);
    the_port.modem_control &= 0xF7;  // OUT2 off
    the_port.modem_control &= 0xFD;  // RTS off; DTR stays on
    apply_modem_control();
    unwatch();
    // A line that took nothing since output was last held gets no drain
    // time at the end: what it can take now leaves, the rest is dropped.
    if (waits_abandoned || (ending() && held_since_ms >= 0)) {
        the_line->flush();
        the_line->discard();
    }
    the_line->close();  // what is queued still leaves, XOFF or not: the door is going
    owned_line.reset();
    the_line = nullptr;
}

void serial_receive() {
    if (the_line) receive_into_ring(false);
}

namespace {
// The waits before bytes join the line's queue: CTS, an XOFF, and a queue
// with room. False when the bytes are given up on.
bool ready_to_queue() {
    LazyBudget budget;
    the_port.modem_control |= 0x0B;
    apply_modem_control();  // the line sets the lines only when they change
    if (the_port.cts_flow) {
        while (!the_line->clear_to_send())
            if (!sleep_in_budget(budget, false, cts_look_ms)) return false;
    }
    if (the_port.ring.xon_xoff) {
        // A burst is about to leave: an XOFF that came meanwhile holds it.
        if (!the_line->transmitter_empty()) serial_receive();
        wait_while_xoff();
    }
    while (!the_line->transmitter_empty()) {
        the_line->flush();
        if (the_line->transmitter_empty()) break;
        if (!sleep_in_budget(budget, true)) return false;
    }
    return true;
}
}  // namespace

void serial_send_byte(std::uint8_t b) {
    if (!the_port.open || !ready_to_queue()) return;
    const char c = static_cast<char>(b);
    the_line->send(std::string_view(&c, 1));
    output_moved();
}

namespace {
// Whether ready_to_queue would pass at once, without a wait, for `size`
// bytes: the modem lines are set already, CTS is up (asked as it asks),
// no XOFF holds output, and the queue has room for them all (so it is not
// full, and no look at the line is due).
bool queue_takes_at_once(std::size_t size) {
    return the_port.open && size > 0 && (the_port.modem_control & 0x0B) == 0x0B &&
           (!the_port.cts_flow || the_line->clear_to_send()) && !held_by_xoff() && the_line->room() >= size;
}
}  // namespace

bool serial_takes_at_once(std::size_t size) { return queue_takes_at_once(size); }

std::size_t serial_room_at_once() {
    if (!queue_takes_at_once(1) || the_line->modem_lines_polled()) return 0;
    return the_line->room();
}

void serial_send(std::string_view bytes) {
    if (queue_takes_at_once(bytes.size())) {
        the_line->send(bytes);
        output_moved();
        return;
    }
    // Byte by byte, the waits run again only once the queue is full: until
    // then nothing that they wait for can change (the line is read only
    // when they sleep). So the bytes join the queue in runs as long as its
    // room, each after one pass of the waits.
    while (!bytes.empty() && the_port.open) {
        if (!ready_to_queue()) {
            bytes.remove_prefix(1);  // given up on, as serial_send_byte would
            continue;
        }
        const std::size_t n = std::min(bytes.size(), std::max<std::size_t>(the_line->room(), 1));
        the_line->send(bytes.substr(0, n));
        output_moved();
        bytes.remove_prefix(n);
    }
}

void serial_flush() {
    if (!the_port.open) return;
    serial_receive();
    LazyBudget budget;
    for (std::size_t before = the_line->queued();;) {
        // What is queued is held while the caller has said XOFF.
        if (held_by_xoff() && the_line->carrier()) return;
        the_line->flush();
        const std::size_t left = the_line->queued();
        if (left == 0 || the_line->hung_up()) return;
        if (left < before) {
            budget = {};  // each stall has a budget of its own
            output_moved();
        }
        before = left;
        if (!sleep_in_budget(budget, true)) {
            the_line->discard();  // no session bounds the wait: dropped like a byte out of time
            return;
        }
    }
}

bool serial_carrier() {
    if (!the_port.open) return false;
    serial_receive();
    return the_line->carrier();
}

bool serial_rx_ready() {
    if (!the_port.open) return false;
    if (!ring_ready(the_port.ring)) serial_receive();
    return ring_ready(the_port.ring);
}

std::uint8_t serial_rx_byte() {
    if (the_port.open && !ring_ready(the_port.ring)) serial_receive();
    const std::uint8_t b = ring_take(the_port.ring);
    if (the_port.open) watch();  // room again for what waits in the kernel
    return b;
}

}  // namespace runtime
