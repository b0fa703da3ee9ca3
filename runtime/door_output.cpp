// Door output: every byte goes to the local console through the ANSI
// interpreter and, in a remote session, the same bytes go to the caller.
// Colour and cursor sequences exist only when the caller has ANSI.
#include <array>
#include <cstring>
#include <string>

#include "platform/console.hpp"
#include "platform/pc_colour.hpp"
#include "runtime/ansi_local.hpp"
#include "runtime/caller_charset.hpp"
#include "runtime/caller_text.hpp"
#include "runtime/door.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"

namespace runtime {

namespace {
// The console's screen and its interpreter's state, looked up once: their
// records stay where they are for the life of the process.
platform::Screen& the_screen = platform::console().screen;
AnsiLocalState& the_ansi_state = runtime_records().ansi_local;

bool remote() { return caller_is_remote(caller_info); }
std::uint8_t local_attr() { return the_screen.attr; }
}  // namespace

std::string ansi_color_sequence(std::uint16_t attr) {
    const auto a = static_cast<std::uint8_t>(attr);
    std::string seq = "\x1b[0";
    if (a & 0x80) seq += ";5";
    if (a & 0x08) seq += ";1";
    seq += ";3";
    seq += static_cast<char>('0' + platform::swap_pc_ansi_colour(a));
    seq += ";4";
    seq += static_cast<char>('0' + platform::swap_pc_ansi_colour(a >> 4));
    seq += 'm';
    return seq;
}

void local_write(std::string_view s) { ansi_local_write(s); }

namespace {
std::string& batch_bytes = runtime_records().door_output.batch_bytes;
std::size_t& batch_used = runtime_records().door_output.batch_used;
bool& batching = runtime_records().door_output.batching;
std::size_t& batch_room = runtime_records().door_output.batch_room;

// The room the line has, and the gathered bytes' buffer kept as long.
void take_batch_room() {
    batch_room = serial_room_at_once();
    if (batch_bytes.size() < batch_room) batch_bytes.resize(batch_room);
}

void send_batch() {
    if (batch_used == 0) return;
    // The line takes it at once: that was asked as it grew.
    serial_send(std::string_view(batch_bytes.data(), batch_used));
    batch_used = 0;
}

// Whether `size` more bytes for the caller go to the line without a wait,
// after what is gathered. In a batch nothing but its writes uses the line,
// so the room it had stays known.
bool caller_takes_at_once(std::size_t size) {
    if (batching) return batch_used + size <= batch_room;
    return serial_takes_at_once(size);
}

// `n` bytes from `from` to `to`: most of what a screen's writes gather is
// a few bytes long, copied here in two fixed-size moves that may overlap
// instead of a call.
void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Adds `s` to the batch, in the caller's character set; it has room for
// three bytes a byte.
void gather(std::string_view s) {
    char* const to = batch_bytes.data() + batch_used;
    if (runtime_state.caller_utf8) {
        batch_used += write_caller_utf8(to, s);
    } else {
        copy_bytes(to, s.data(), s.size());
        batch_used += s.size();
    }
}
}  // namespace

DoorWriteBatch::DoorWriteBatch() : outermost(!batching) {
    if (!outermost) return;
    batching = true;
    take_batch_room();
}

DoorWriteBatch::~DoorWriteBatch() {
    if (!outermost) return;
    send_batch();
    batching = false;
}

void remote_write(std::string_view s) {
    if (s.empty()) return;  // nothing to send, and nothing to wait for
    if (batching) {
        if (caller_takes_at_once(3 * s.size())) {  // a byte is at most three in UTF-8
            gather(s);
            return;
        }
        send_batch();
        send_caller_text(s);
        take_batch_room();  // after what may have waited
        return;
    }
    send_caller_text(s);
}

namespace {
// A colour's sequence, and the attribute that the console's interpreter
// makes of it outside a sequence (it starts with a reset, so whatever the
// attribute was before), worked out once for each of the 256.
struct ColourChange {
    std::string sequence;
    std::uint8_t attr = 0;
    std::string line_end;  // grey, CR LF, and this colour back: a line end's bytes
};

const ColourChange& colour_change(std::uint8_t attr) {
    static const std::array<ColourChange, 256> changes = [] {
        std::array<ColourChange, 256> t;
        for (std::size_t a = 0; a < t.size(); ++a) {
            t[a].sequence = ansi_color_sequence(static_cast<std::uint16_t>(a));
            platform::Screen scratch;
            AnsiLocalState state;
            ansi_local_write(scratch, state, t[a].sequence);
            t[a].attr = scratch.attr;
        }
        for (ColourChange& c : t) c.line_end = t[color::light_grey].sequence + "\r\n" + c.sequence;
        return t;
    }();
    return changes[attr];
}

// Inside a sequence begun earlier its bytes mean something else: they go
// through the interpreter.
void local_colour(const ColourChange& change) {
    if (the_ansi_state.pending.empty())
        the_screen.attr = change.attr;
    else
        local_write(change.sequence);
}

// CR LF on the console; outside a sequence they only move its cursor.
void local_line_end() {
    if (!the_ansi_state.pending.empty()) return local_write("\r\n");
    platform::screen_write_char(the_screen, '\r');
    platform::screen_write_char(the_screen, '\n');
}
}  // namespace

void door_write(std::string_view s) {
    if (!remote() || !caller_info.ansi_enabled) {
        local_write(s);
        if (remote()) remote_write(s);
        return;
    }
    // A character in column 80 takes the console's cursor (and an ANSI-BBS
    // terminal's) to the next row at once; a terminal of the xterm kind
    // holds it in column 80 until the next character, so a line end there
    // would give one row less. The caller is told where the cursor went.
    platform::Screen& screen = the_screen;
    AnsiLocalState& state = the_ansi_state;
    std::size_t sent = 0;
    for (std::size_t i = 0; i < s.size();) {
        const bool printing = state.pending.empty() && static_cast<std::uint8_t>(s[i]) >= 0x20;
        if (!printing) {
            // Controls and sequences leave the caller's cursor where the
            // console's goes: they go to the console a sequence at a time.
            i += ansi_local_take(screen, state, s.substr(i));
            continue;
        }
        const int x = platform::screen_where_x(screen), y = platform::screen_where_y(screen);
        if (s[i] != 127 && x < platform::screen_cols) {
            // None of the glyphs before column 80 moves the cursor to
            // another row, so they go to the console as one run.
            const auto before_edge = static_cast<std::size_t>(platform::screen_cols - x);
            const std::size_t run = ansi_glyph_run(s.substr(i, before_edge));
            platform::screen_write_glyphs(screen, s.substr(i, run));
            i += run;
            continue;
        }
        ansi_local_put(screen, state, static_cast<std::uint8_t>(s[i]));
        ++i;
        if (x == platform::screen_cols && platform::screen_where_x(screen) == 1 &&
            platform::screen_where_y(screen) == y + 1) {
            remote_write(s.substr(sent, i - sent));
            remote_write("\x1b[" + std::to_string(screen.cursor_y) + ";1H");
            sent = i;
        }
    }
    remote_write(s.substr(sent));
}

void door_writeln(std::string_view s) {
    door_write(s);
    const std::uint8_t a = local_attr();
    if (remote() && caller_info.ansi_enabled) {
        // Grey for the line end, then the colour back: one send when the
        // line takes it without a wait, so nothing can see the console
        // ahead of the line meanwhile.
        const ColourChange& grey = colour_change(static_cast<std::uint8_t>(color::light_grey));
        const ColourChange& back = colour_change(a);
        if (caller_takes_at_once(back.line_end.size())) {
            local_colour(grey);
            local_line_end();
            local_colour(back);
            remote_write(back.line_end);
            return;
        }
    }
    door_set_color(color::light_grey, color::black);
    local_line_end();
    if (remote()) remote_write("\r\n");
    door_set_color(static_cast<std::int16_t>(a & 15), static_cast<std::int16_t>(a >> 4));
}

void door_write_int(std::int16_t n) { door_write(std::to_string(n)); }
void door_writeln_int(std::int16_t n) { door_writeln(std::to_string(n)); }

void door_beep() {
    if (remote())
        remote_write("\a");
    else
        local_write("\a");
}

void door_set_color(std::int16_t fg, std::int16_t bg) {
    if (!caller_info.ansi_enabled) return;
    // Not masked: the sequence looks at the low 8 bits only.
    const ColourChange& change = colour_change(static_cast<std::uint8_t>((bg << 4) | fg));
    local_colour(change);
    if (remote()) remote_write(change.sequence);
}

void door_clear_screen() {
    // ESC [H as well: a terminal of the xterm kind leaves the cursor where it
    // was on ESC [2J, where an ANSI-BBS one homes it.
    door_write(caller_info.ansi_enabled ? "\x1b[2J\x1b[H" : "\f");
    status_line_show(false);
}

void door_goto_xy(std::int16_t x, std::int16_t y) {
    if (!caller_info.ansi_enabled) return;
    door_write("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
}

void door_caller_scroll_area(std::int16_t last) {
    if (!remote() || !caller_info.ansi_enabled || last == runtime_state.caller_scroll_last) return;
    runtime_state.caller_scroll_last = last;
    // Setting the area homes a terminal's cursor: it goes back at once.
    const platform::Screen& screen = platform::console().screen;
    const std::string area = last == 0 ? "\x1b[r" : "\x1b[1;" + std::to_string(last) + "r";
    remote_write(area + "\x1b[" + std::to_string(screen.cursor_y) + ";" + std::to_string(screen.cursor_x) + "H");
}

void door_output_flush() {
    send_batch();
    serial_flush();
    platform::console_flush();
}

std::int16_t door_get_fg() { return static_cast<std::int16_t>(local_attr() & 15); }
std::int16_t door_get_bg() { return static_cast<std::int16_t>(local_attr() >> 4); }

std::int16_t door_where_x() { return static_cast<std::int16_t>(platform::screen_where_x(platform::console().screen)); }
std::int16_t door_where_y() { return static_cast<std::int16_t>(platform::screen_where_y(platform::console().screen)); }

}  // namespace runtime
