/*
 * Translates between the door's CP437 and the caller's line in both directions, as
 * runtime_state.caller_utf8 says; with it off, bytes pass unchanged. Outgoing text is converted
 * and handed to serial_send. For incoming bytes the two scans only look and say how many to drop,
 * and take_caller_key then removes one key's bytes from the line.
 */
#include "runtime/caller_text.hpp"

#include <array>
#include <string>

#include "runtime/caller_charset.hpp"
#include "runtime/door.hpp"
#include "runtime/serial.hpp"

namespace runtime {

namespace {
void send_raw(std::string_view bytes) { serial_send(bytes); }

// Copies up to four unread bytes, the longest UTF-8 character, without taking them; `n` says how
// many of the array count, 0 when the ring is empty.
std::array<std::uint8_t, 4> front_bytes(std::size_t& n) {
    const ReceiveRing& r = serial_port().ring;
    std::array<std::uint8_t, 4> front{};
    n = 0;
    for (std::size_t i = r.head; i != r.tail && n < front.size(); i = (i + 1) % r.cells.size()) front[n++] = r.cells[i];
    return front;
}
}  // namespace

void append_caller_text(std::string& out, std::string_view cp437) {
    if (runtime_state.caller_utf8)
        append_caller_utf8(out, cp437);
    else
        out.append(cp437);
}

void send_caller_text(std::string_view cp437) {
    if (!runtime_state.caller_utf8) return send_raw(cp437);
    // Each byte above ASCII becomes its UTF-8; the text goes in pieces of
    // a bounded size, each sent at once.
    constexpr std::size_t piece = 4096;
    std::string utf8;
    while (!cp437.empty()) {
        // The cut may fall anywhere, since each CP437 byte converts alone; a full piece grows to
        // at most 12288 bytes.
        const std::string_view part = cp437.substr(0, piece);
        utf8.clear();
        append_caller_utf8(utf8, part);
        send_raw(utf8);
        cp437.remove_prefix(part.size());
    }
}

bool caller_text_multibyte(std::uint8_t front) { return runtime_state.caller_utf8 && front >= 0x80; }

CallerSequence scan_caller_escape(std::span<const std::uint8_t> bytes) {
    const CallerSequence seq = scan_caller_sequence(bytes);
    // Two bytes can also be ESC [ cut before a control byte; the test of bytes[1] keeps that out.
    // ESC C3 A9 scans as 2 at first, then as 1 + 2 = 3, so A9 is not left behind as a key.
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
    // Without a whole character that has a key, one byte goes as it is; C3 A9 gives up both and
    // returns 82h.
    if (c.status != CallerUtf8::Status::character) return serial_rx_byte();
    for (std::size_t i = 0; i < c.used; ++i) serial_rx_byte();
    return c.key;
}

}  // namespace runtime
