// Grammar of the first key in the input (xterm, VT220, Linux console, rxvt):
//
//   key   := 01h-1Ah | 1Ch-7Fh              the byte itself; 7Fh (Backspace) -> 08h
//          | 00h                            0, 03h (Ctrl-@ on a PC keyboard)
//          | UTF-8 sequence                 its CP437 byte; no CP437 glyph -> swallowed
//          | 80h-FFh not starting UTF-8     the byte itself (legacy code page terminal)
//          | ESC                            partial; quiet: the ESC key
//          | ESC ( letter | digit | - | = ) Alt key (ESC O only when nothing follows)
//          | ESC '[' '[' A-E                Linux console F1-F5
//          | ESC '[' P* I* F                CSI
//          | ESC '[' 'M' x x x              X10 mouse report: swallowed
//          | ESC 'O' P* F                   SS3
//          | ESC anything else              the ESC key; the rest decodes afresh
//
//   P = 30h-3Fh, I = 20h-2Fh, F = 40h-7Eh.
//   CSI keys: [1][;mod] A-D H F P-S Z, rxvt a-d (shift arrows),
//             num[;mod] ~, rxvt num ^ (ctrl) and num @ (ctrl+shift).
//   SS3 keys: [mod] A-D H F P-S, keypad M j-y X, rxvt a-d (ctrl arrows).
//   mod is xterm's 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
//
// Swallowed whole (no key): CSI or SS3 sequences that name no key (paste
// markers, focus events, mouse and cursor-position reports, private-marker
// replies), a CSI with more than 32 bytes and no final, and a sequence cut
// short by a byte outside its ranges (up to that byte).
#include "platform/key_decode.hpp"

#include <array>

#include "platform/cp437.hpp"
#include "platform/escape_bytes.hpp"

namespace platform {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t nul_scan = 0x03;
constexpr std::size_t max_csi_body = escape_sequence_limit;

using Bytes = std::span<const std::uint8_t>;

KeyDecode partial() { return {}; }
KeyDecode plain(std::size_t used, std::uint8_t c) { return {KeyDecode::Status::key, used, {c, 0}, 1}; }
KeyDecode extended(std::size_t used, std::uint8_t scan) { return {KeyDecode::Status::key, used, {0, scan}, 2}; }
KeyDecode swallow(std::size_t used) { return {KeyDecode::Status::key, used, {0, 0}, 0}; }
KeyDecode esc_key() { return plain(1, esc); }

// ---- extended keys and their modified scan codes ----

// clang-format off
enum class Key : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, pgup, left, right, end, down, pgdn, ins, del, backtab, none
};
// clang-format on

struct Scan {
    std::uint8_t plain, shift, ctrl, alt;  // 0: none of its own, use plain
};

constexpr std::array<Scan, static_cast<std::size_t>(Key::none)> scans = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0, 0x77, 0x97},  // home
    {0x48, 0, 0x8D, 0x98},  // up
    {0x49, 0, 0x84, 0x99},  // pgup
    {0x4B, 0, 0x73, 0x9B},  // left
    {0x4D, 0, 0x74, 0x9D},  // right
    {0x4F, 0, 0x75, 0x9F},  // end
    {0x50, 0, 0x91, 0xA0},  // down
    {0x51, 0, 0x76, 0xA1},  // pgdn
    {0x52, 0, 0x92, 0xA2},  // ins
    {0x53, 0, 0x93, 0xA3},  // del
    {0x0F, 0, 0, 0},        // shift-tab
}};

constexpr int mod_shift = 2, mod_ctrl = 5, mod_ctrl_shift = 6;

// Ctrl wins over Alt, Alt over Shift: the PC has one scan code per key and
// modifier, so the strongest modifier held picks the table.
std::uint8_t scan_code(Key k, int mod) {
    const Scan& s = scans[static_cast<std::size_t>(k)];
    const int bits = (mod >= 2 && mod <= 16) ? mod - 1 : 0;
    std::uint8_t code = 0;
    if (bits & 4)
        code = s.ctrl;
    else if (bits & (2 | 8))
        code = s.alt;
    else if (bits & 1)
        code = s.shift;
    return code != 0 ? code : s.plain;
}

// Final letters shared by CSI and SS3.
Key letter_key(std::uint8_t final) {
    switch (final) {
    case 'A': return Key::up;
    case 'B': return Key::down;
    case 'C': return Key::right;
    case 'D': return Key::left;
    case 'H': return Key::home;
    case 'F': return Key::end;
    case 'P': return Key::f1;
    case 'Q': return Key::f2;
    case 'R': return Key::f3;
    case 'S': return Key::f4;
    default: return Key::none;
    }
}

// rxvt sends lower-case arrow finals for modified arrows.
Key rxvt_arrow(std::uint8_t final) { return final >= 'a' && final <= 'd' ? letter_key(final - 0x20) : Key::none; }

// The number before ~ (VT220 editing and function keys).
Key tilde_key(int n) {
    constexpr Key k[] = {
        Key::none, Key::home, Key::ins, Key::del, Key::end,  Key::pgup, Key::pgdn, Key::home, Key::end,
        Key::none, Key::none, Key::f1,  Key::f2,  Key::f3,   Key::f4,   Key::f5,   Key::none, Key::f6,
        Key::f7,   Key::f8,   Key::f9,  Key::f10, Key::none, Key::f11,  Key::f12,
    };
    return n >= 0 && n < static_cast<int>(std::size(k)) ? k[n] : Key::none;
}

constexpr std::uint8_t alt_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// PC scan code of Alt + c, 0 when c has none.
std::uint8_t alt_scan(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return alt_letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return alt_letters[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
    if (c == '0') return 0x81;
    if (c == '-') return 0x82;
    if (c == '=') return 0x83;
    return 0;
}

// ---- control sequence scanning ----

struct Seq {
    enum class End { done, short_input, overlong, broken } end = End::short_input;
    std::size_t len = 0;  // bytes of the sequence, ESC included
    std::uint8_t final = 0;
    bool odd = false;   // private marker, sub-parameter, intermediate: names no key
    bool empty = true;  // no parameter or intermediate bytes at all
    int np = 0;         // parameters given (an empty one counts)
    int p[2] = {0, 0};  // the first two; 0 when empty
};

constexpr bool is_param(std::uint8_t b) { return parameter_byte(b); }
constexpr bool is_inter(std::uint8_t b) { return intermediate_byte(b); }
constexpr bool is_final(std::uint8_t b) { return final_byte(b); }

void add_param_byte(Seq& s, std::uint8_t b) {
    if (s.np == 0) s.np = 1;
    if (b == ';') {
        ++s.np;
    } else if (b >= '0' && b <= '9') {
        if (s.np <= 2) {
            int& v = s.p[s.np - 1];
            if (v < 10000) v = v * 10 + (b - '0');  // stays small; anything large names no key
        }
    } else {
        s.odd = true;  // ':' or a private marker
    }
}

// Scans parameters, intermediates and the final from bytes[start].
Seq scan_seq(Bytes bytes, std::size_t start, bool allow_inter) {
    Seq s;
    bool seen_inter = false;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (is_final(b)) {
            s.end = Seq::End::done;
            s.final = b;
            s.len = i + 1;
            return s;
        }
        if (!is_param(b) && !(allow_inter && is_inter(b))) {
            s.end = Seq::End::broken;
            s.len = i;
            return s;
        }
        s.empty = false;
        if (i - start + 1 > max_csi_body) {
            s.end = Seq::End::overlong;
            s.len = i + 1;
            return s;
        }
        if (is_inter(b)) {
            seen_inter = true;
            s.odd = true;
        } else {
            if (seen_inter) s.odd = true;  // parameters must come first
            add_param_byte(s, b);
        }
    }
    return s;
}

// The key a finished CSI names, Key::none when it names none. `mod` gets
// the xterm modifier parameter.
Key csi_key(const Seq& s, int& mod) {
    if (s.odd || s.np > 2) return Key::none;
    mod = s.p[1];
    switch (s.final) {
    case '~': return tilde_key(s.p[0]);
    case '^': mod = mod_ctrl; return s.np == 1 ? tilde_key(s.p[0]) : Key::none;
    case '@': mod = mod_ctrl_shift; return s.np == 1 ? tilde_key(s.p[0]) : Key::none;
    case 'Z': return s.p[0] <= 1 ? Key::backtab : Key::none;
    case 'R':
        // ESC [ row ; col R is a cursor-position report; only row 1 with a
        // real modifier is taken for F3.
        return s.np == 2 && s.p[0] == 1 && mod >= 2 ? Key::f3 : Key::none;
    default: break;
    }
    if (s.p[0] > 1) return Key::none;
    if (const Key k = rxvt_arrow(s.final); k != Key::none) {
        mod = mod_shift;
        return s.np == 0 ? k : Key::none;
    }
    return letter_key(s.final);
}

KeyDecode finish_csi(const Seq& s) {
    int mod = 0;
    const Key k = csi_key(s, mod);
    return k == Key::none ? swallow(s.len) : extended(s.len, scan_code(k, mod));
}

// ESC [ [ A-E from the Linux console.
KeyDecode decode_console_fkey(Bytes bytes, bool quiet) {
    if (bytes.size() < 4) return quiet ? esc_key() : partial();
    const std::uint8_t b = bytes[3];
    if (b >= 'A' && b <= 'E') return extended(4, scan_code(static_cast<Key>(b - 'A'), 0));
    return swallow(is_final(b) ? 4 : 3);
}

KeyDecode decode_csi(Bytes bytes, bool quiet) {
    if (bytes.size() >= 3 && bytes[2] == '[') return decode_console_fkey(bytes, quiet);
    const Seq s = scan_seq(bytes, 2, true);
    switch (s.end) {
    case Seq::End::short_input: return quiet ? esc_key() : partial();
    case Seq::End::overlong:
    case Seq::End::broken: return swallow(s.len);
    case Seq::End::done: break;
    }
    if (s.final == 'M' && s.empty) {
        // X10 mouse: three raw bytes follow, whatever their values.
        if (bytes.size() >= s.len + 3) return swallow(s.len + 3);
        return quiet ? swallow(bytes.size()) : partial();
    }
    return finish_csi(s);
}

// Keypad keys in application mode; the VT keypad sends its ASCII + 40h.
std::uint8_t ss3_keypad(std::uint8_t final) {
    if (final >= 'j' && final <= 'y') return static_cast<std::uint8_t>(final - 0x40);
    if (final == 'M') return '\r';
    if (final == 'X') return '=';
    return 0;
}

KeyDecode decode_ss3(Bytes bytes, bool quiet) {
    if (bytes.size() < 3) return quiet ? extended(2, alt_scan('O')) : partial();
    if (!is_param(bytes[2]) && !is_final(bytes[2])) return extended(2, alt_scan('O'));
    const Seq s = scan_seq(bytes, 2, false);
    switch (s.end) {
    case Seq::End::short_input: return quiet ? esc_key() : partial();
    case Seq::End::overlong:
    case Seq::End::broken: return swallow(s.len);
    case Seq::End::done: break;
    }
    if (s.empty)
        if (const std::uint8_t c = ss3_keypad(s.final); c != 0) return plain(s.len, c);
    if (s.odd || s.np > 2 || (s.np == 2 && s.p[0] > 1)) return swallow(s.len);
    // Older xterms put the modifier alone: ESC O 5 P.
    int mod = s.np == 2 ? s.p[1] : s.p[0];
    Key k = letter_key(s.final);
    if (k == Key::none && s.empty) {
        k = rxvt_arrow(s.final);
        mod = mod_ctrl;
    }
    return k == Key::none ? swallow(s.len) : extended(s.len, scan_code(k, mod));
}

KeyDecode decode_escape(Bytes bytes, bool quiet) {
    if (bytes.size() < 2) return quiet ? esc_key() : partial();
    const std::uint8_t b = bytes[1];
    if (b == '[') return decode_csi(bytes, quiet);
    if (b == 'O') return decode_ss3(bytes, quiet);
    if (const std::uint8_t scan = alt_scan(b); scan != 0) return extended(2, scan);
    return esc_key();
}

// UTF-8 with the usual limits (no overlongs, surrogates or values past
// U+10FFFF). A lead byte that goes wrong passes through as itself.
KeyDecode decode_utf8(Bytes bytes, bool quiet) {
    const std::uint8_t b0 = bytes[0];
    std::size_t n = 0;
    char32_t cp = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return plain(1, b0);
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= bytes.size()) return quiet ? swallow(bytes.size()) : partial();
        const std::uint8_t b = bytes[i];
        if (b < lo || b > hi) return plain(1, b0);
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    const auto c = unicode_to_cp437(cp);
    return c ? plain(n, *c) : swallow(n);
}

}  // namespace

KeyDecode decode_key(std::span<const std::uint8_t> bytes, bool quiet) {
    if (bytes.empty()) return partial();
    const std::uint8_t b = bytes[0];
    if (b == esc) return decode_escape(bytes, quiet);
    // NUL (Ctrl-@, Ctrl-Space) as a PC keyboard gives it: 0 and scan code
    // 03h, an extended key without a function; as a lone 0 it would make
    // the next key a scan code (C for F9, Space for Alt-D).
    if (b == 0x00) return extended(1, nul_scan);
    if (b == 0x7F) return plain(1, '\b');
    if (b < 0x80) return plain(1, b);
    return decode_utf8(bytes, quiet);
}

}  // namespace platform
