// The caller's character set settled before the first screen: for `auto`,
// the caller's terminal is asked (serial_wait_byte, from door input).
#include "runtime/caller_charset_settle.hpp"

#include <string>
#include <string_view>

#include "runtime/caller_charset.hpp"
#include "runtime/caller_probe.hpp"
#include "runtime/door.hpp"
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
}  // namespace

void settle_caller_charset() {
    const CallerCharset c = door_config.options.charset;
    runtime_state.caller_utf8 = c == CallerCharset::utf8 || (c == CallerCharset::automatic && terminal_takes_utf8());
}

}  // namespace runtime
