/*
 * Runs the sysop's console on the single LocalConsole that console() returns. Terminal bytes
 * collect in `pending`, decode_key turns them into codes in `keys`, and console_read_key takes
 * them from there. Output goes the other way: writes change only the screen in memory, and
 * console_flush draws it on the terminal and publishes it to attached viewers. While `held` is set
 * the terminal is not drawn on, until console_show lifts the hold.
 */
#include "platform/console.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>

#include "platform/attach_server.hpp"
#include "platform/clock.hpp"
#include "platform/console_choice.hpp"
#include "platform/key_decode.hpp"
#include "platform/process.hpp"
#include "platform/size_notice.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {

// Decodes from the front and stops at the first partial key, whose bytes stay in `pending` for the
// next call. Each decoded key has to use at least one byte, or the loop would not advance.
void decode_pending(LocalConsole& con, bool quiet) {
    std::size_t at = 0;
    while (at < con.pending.size()) {
        const auto rest = std::span<const std::uint8_t>(con.pending).subspan(at);
        const KeyDecode k = decode_key(rest, quiet);
        if (k.status == KeyDecode::Status::partial) break;
        for (std::uint8_t i = 0; i < k.count; ++i) con.keys.push_back(k.codes[i]);
        at += k.used;
    }
    con.pending.erase(con.pending.begin(), con.pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// Takes what the terminal has, decodes complete keys, and resolves an
// unfinished one once the quiet time has passed.
void poll_input(LocalConsole& con) {
    if (!con.terminal) return;
    std::uint8_t buffer[256];
    bool got = false;
    while (std::size_t n = con.terminal->read(buffer, sizeof buffer)) {
        con.pending.insert(con.pending.end(), buffer, buffer + n);
        got = true;
    }
    const std::int64_t now = clock().monotonic_ms();
    // Each arrival restarts the quiet time, so a sequence that comes in pieces is not cut off
    // while bytes still follow.
    if (got) con.pending_since_ms = now;
    decode_pending(con, false);
    if (!con.pending.empty() && now - con.pending_since_ms >= esc_quiet_ms) decode_pending(con, true);
}
}  // namespace

void console_attach(std::unique_ptr<SysopTerminal> terminal, bool sysop_known) {
    LocalConsole& con = console();
    // The old descriptor leaves the wait while its terminal still exists; the move below destroys
    // that terminal.
    if (con.terminal) wait_remove_source(con.terminal->input_fd());
    con.terminal = std::move(terminal);
    con.sysop_known = con.terminal && sysop_known;
    con.render = RenderState{};
    con.size_checked = false;
    con.size_notice.clear();
    if (!con.terminal) return;
    wait_add_source(con.terminal->input_fd());
    // A held terminal is already waited on for input, but its first drawing is left to
    // console_show.
    if (con.held) return;
    con.terminal->write(render_begin(con.render));
    console_flush();
}

void console_show() {
    LocalConsole& con = console();
    if (!con.held) return;
    con.held = false;
    if (!con.terminal) return;
    con.terminal->write(render_begin(con.render));
    console_flush();
}

ConsoleOpenFailure console_open(int callers_line_fd) {
    const ConsoleChoice choice = choose_console(std::getenv("GABBLERY_CONSOLE"), controlling_tty_is(callers_line_fd));
    std::unique_ptr<SysopTerminal> terminal;
    ConsoleOpenFailure failure;
    if (choice.kind == ConsoleChoice::Kind::device) {
        console().terminal_taken = claim_console_terminal(choice.path, console().claim_fd) == ConsoleClaim::busy;
        if (!console().terminal_taken) terminal = open_tty_terminal(choice.path);
        // Only a device named by the setting is reported as a failure. ENOTTY stands in when the
        // open left no errno.
        if (!terminal && choice.named && !console().terminal_taken) failure = {choice.path, errno ? errno : ENOTTY};
        // Without a terminal the claim must not be kept, or it would shut out others for nothing.
        if (!terminal) release_console_claim(console().claim_fd);
    }
    console().size_notice_for_ms = size_notice_time(std::getenv("GABBLERY_SIZE_NOTICE_MS"));
    // The controlling terminal may turn out to be the caller's line.
    console().held = !choice.named;
    // `held` has to be set before this call, since console_attach draws at once when it is false.
    console_attach(std::move(terminal), choice.named);
    return failure;
}

void console_release_if_line(int callers_line_fd) {
    LocalConsole& con = console();
    if (!con.terminal) return;
    // The same choice as in console_open, made again now that the caller's line may be known. Only
    // a headless result gives the terminal up.
    const ConsoleChoice choice = choose_console(std::getenv("GABBLERY_CONSOLE"), controlling_tty_is(callers_line_fd));
    if (choice.kind != ConsoleChoice::Kind::headless) return;
    // No render_end is written, unlike in console_close. The keys and pending bytes go as well,
    // since they came from a terminal that is no longer the sysop's.
    console_attach(nullptr, false);
    release_console_claim(con.claim_fd);
    con.keys.clear();
    con.pending.clear();
}

void console_close() {
    LocalConsole& con = console();
    console_show();  // an ending before the line was known: its message is the sysop's to read
    if (!con.terminal) return;
    con.size_notice.clear();  // the door's own last screen stays behind
    console_flush();
    // Follows the last flush, so that the final screen is complete, and precedes the reset, which
    // takes the terminal away.
    con.terminal->write(render_end(con.screen, con.terminal->size()));
    wait_remove_source(con.terminal->input_fd());
    con.terminal.reset();
    release_console_claim(con.claim_fd);
}

void console_flush() {
    LocalConsole& con = console();
    // Viewers are never the caller's line; bells wait for the terminal.
    attach_publish(con.screen, con.held ? 0 : con.screen.pending_bells);
    // Returns with the bells and the scrolling still recorded, for the first frame after the hold.
    // Without a terminal they are dropped below, or they would pile up.
    if (con.held) return;
    if (!con.terminal) {
        con.screen.pending_bells = 0;
        con.screen.scrolled = {};
        return;
    }
    const TermSize size = con.terminal->size();
    const std::int64_t now = clock().monotonic_ms();
    // Done once for each terminal, as console_attach clears size_checked. The notice goes at the
    // first flush after its time, not by a timer.
    if (!con.size_checked) {
        con.size_checked = true;
        con.size_notice = size_notice(size);
        con.size_notice_until_ms = now + con.size_notice_for_ms;
    }
    if (!con.size_notice.empty() && now >= con.size_notice_until_ms) con.size_notice.clear();
    std::string out = con.size_notice.empty()
                          ? render_frame(con.render, con.screen, size)
                          : render_frame(con.render, with_size_notice(con.screen, size, con.size_notice), size);
    // Each bell sounds; a flood of them is cut short.
    out.append(std::min(con.screen.pending_bells, 8u), '\a');
    con.screen.pending_bells = 0;
    con.screen.scrolled = {};
    if (!out.empty()) con.terminal->write(out);
}

// Not just a test: it reads the terminal and decodes, so calling it is what moves new input into
// `keys`.
bool console_key_waiting() {
    poll_input(console());
    return !console().keys.empty();
}

// An extended key is queued as 0 and then its scan code. This only looks; both codes stay queued.
bool console_next_key_is_extended() { return console_key_waiting() && console().keys.front() == 0; }

// A partial key needs a wake-up even if no byte follows. With one pending, -1 becomes esc_quiet_ms
// and 0 stays 0; otherwise the time-out is unchanged.
int console_wait_limit(int timeout_ms) {
    if (console().pending.empty()) return timeout_ms;
    return timeout_ms < 0 ? esc_quiet_ms : std::min(timeout_ms, esc_quiet_ms);
}

void console_trust_keyboard() { console().sysop_known = console().terminal != nullptr; }

std::uint8_t console_read_key() {
    LocalConsole& con = console();
    console_show();  // a question on the console, before any line (a local logon)
    // A key already taken from the terminal is answered at once; what it
    // changes is drawn before the next wait, as every wait draws first.
    if (con.keys.empty()) console_flush();
    while (con.keys.empty() && !console_key_waiting()) {
        const int timeout = con.pending.empty() ? -1 : esc_quiet_ms;
        wait_for_activity(timeout);
    }
    const std::uint8_t k = con.keys.front();
    con.keys.pop_front();
    return k;
}

std::string console_read_line(std::size_t max_length) {
    std::string line;
    for (std::uint8_t c = console_read_key(); c != '\r'; c = console_read_key()) {
        if (c == 0) {
            console_read_key();  // the scan code of an extended key
        } else if (c == '\b') {
            // On an empty line backspace does nothing, so it cannot eat into the prompt before it.
            if (!line.empty()) {
                line.pop_back();
                // Steps back, overwrites the character with a blank and steps back again.
                console_write("\b \b");
            }
        } else if (c >= ' ' && line.size() < max_length) {
            line.push_back(static_cast<char>(c));
            console_write_char(c);
        }
    }
    console_write("\r\n");
    return line;
}

// Draws first, so that the text is visible during the pause. The real clock sleeps on through
// signals, so termination is looked at only afterwards.
void console_delay(int ms) {
    console_flush();
    clock().sleep_ms(ms);
    halt_if_terminated();
}

// Changes the screen in memory only; the character shows at the next console_flush.
void console_write_char(std::uint8_t c) { screen_write_char(console().screen, c); }

void console_write(const std::string& text) {
    for (char c : text) console_write_char(static_cast<std::uint8_t>(c));
}

}  // namespace platform
