#include "runtime/caller_text.hpp"

#include <array>
#include <string>

#include "runtime/caller_charset.hpp"
#include "runtime/door.hpp"
#include "runtime/door_input.hpp"
#include "runtime/serial.hpp"

namespace runtime {

namespace {
// A cursor-position report is a dozen bytes; the probe reads no more.
constexpr int report_limit = 64;
// Seconds for the first byte of the report, and for each further one.
constexpr std::uint16_t report_wait_s = 2;
constexpr std::uint16_t report_byte_wait_s = 1;

void send_raw(std::string_view bytes) { serial_send(bytes); }

// The column of a report ESC [ row ; column R, or 0.
int reported_column(std::string_view report) {
    const std::size_t semicolon = report.find(';');
    if (!report.starts_with("\x1b[") || semicolon == std::string_view::npos || !report.ends_with('R')) return 0;
    int column = 0;
    for (const char c : report.substr(semicolon + 1, report.size() - semicolon - 2)) {
        if (c < '0' || c > '9' || column > 999) return 0;
        column = column * 10 + (c - '0');
    }
    return column;
}

bool terminal_takes_utf8() {
    if (!caller_is_remote(caller_info) || !caller_info.ansi_enabled) return false;
    // U+00E9: both bytes are printable in CP437 and in Latin-1, so a
    // terminal of either kind moves two columns.
    send_raw("\r\xC3\xA9\x1b[6n");
    std::string report;
    std::int16_t b = serial_wait_byte(report_wait_s);
    // What comes before the report (keys typed early) is dropped with it.
    for (int i = 0; b != -1 && i < report_limit; ++i) {
        if (b == 0x1B) report.clear();
        report += static_cast<char>(b);
        if (b == 'R' && report.starts_with('\x1b')) break;
        b = serial_wait_byte(report_byte_wait_s);
    }
    send_raw("\r\x1b[K");
    return reported_column(report) == 2;
}

std::array<std::uint8_t, 4> front_bytes(std::size_t& n) {
    const ReceiveRing& r = serial_port().ring;
    std::array<std::uint8_t, 4> front{};
    n = 0;
    for (std::size_t i = r.head; i != r.tail && n < front.size(); i = (i + 1) % r.cells.size()) front[n++] = r.cells[i];
    return front;
}
}  // namespace

void settle_caller_charset() {
    const CallerCharset c = door_config.options.charset;
    runtime_state.caller_utf8 = c == CallerCharset::utf8 || (c == CallerCharset::automatic && terminal_takes_utf8());
}

void send_caller_text(std::string_view cp437) {
    if (!runtime_state.caller_utf8) return send_raw(cp437);
    // ASCII goes as it is, in runs; each byte above it as its UTF-8.
    while (!cp437.empty()) {
        std::size_t ascii = 0;
        while (ascii < cp437.size() && static_cast<std::uint8_t>(cp437[ascii]) < 0x80) ++ascii;
        if (ascii > 0) {
            send_raw(cp437.substr(0, ascii));
        } else {
            send_raw(caller_utf8_of(static_cast<std::uint8_t>(cp437.front())));
            ascii = 1;
        }
        cp437.remove_prefix(ascii);
    }
}

bool caller_text_multibyte(std::uint8_t front) { return runtime_state.caller_utf8 && front >= 0x80; }

CallerSequence scan_caller_escape(std::span<const std::uint8_t> bytes) {
    const CallerSequence seq = scan_caller_sequence(bytes);
    const bool alt = seq.status == CallerSequence::Status::whole && seq.used == 2;
    if (!alt || !caller_text_multibyte(bytes[1])) return seq;
    const CallerUtf8 c = scan_caller_utf8(bytes.subspan(1));
    switch (c.status) {
    case CallerUtf8::Status::unfinished: return {CallerSequence::Status::unfinished, 1 + c.used};
    case CallerUtf8::Status::character:
    case CallerUtf8::Status::unmapped: return {CallerSequence::Status::whole, 1 + c.used};
    case CallerUtf8::Status::single: break;
    }
    return seq;
}

CallerSequence scan_caller_text(std::span<const std::uint8_t> bytes) {
    const CallerUtf8 c = scan_caller_utf8(bytes);
    switch (c.status) {
    case CallerUtf8::Status::unmapped: return {CallerSequence::Status::whole, c.used};
    case CallerUtf8::Status::unfinished: return {CallerSequence::Status::unfinished, c.used};
    case CallerUtf8::Status::single:
    case CallerUtf8::Status::character: break;
    }
    return {CallerSequence::Status::none, 0};
}

std::uint8_t take_caller_key() {
    std::size_t n = 0;
    const std::array<std::uint8_t, 4> front = front_bytes(n);
    if (n == 0 || !caller_text_multibyte(front[0])) return serial_rx_byte();
    const CallerUtf8 c = scan_caller_utf8(std::span(front.data(), n));
    if (c.status != CallerUtf8::Status::character) return serial_rx_byte();
    for (std::size_t i = 0; i < c.used; ++i) serial_rx_byte();
    return c.key;
}

}  // namespace runtime
