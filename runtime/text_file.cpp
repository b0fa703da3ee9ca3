/*
 * Loads a text up to a size limit into memory and hands it out as lines and numbers. An open
 * resets the TextFile, fills `data`, cuts it at the end mark and sets `open`; after that the reads
 * work on `data` alone and move `pos` forward. line_end finds where the current line stops and
 * pass_line_end steps over that spot, so a read that succeeds leaves `pos` at the start of a line
 * or at the end of the data. Numbers from a file and from plain text go through the same
 * parse_number.
 */
#include "runtime/text_file.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/record_file.hpp"

namespace runtime {

namespace {
constexpr std::size_t max_text = 255;
constexpr std::size_t max_number_run = 32;

void cut_at_eof_mark(std::string& data) {
    const auto mark = data.find('\x1a');
    if (mark != std::string::npos) data.resize(mark);
}

// Steps over the line end at pos (where line_end stopped): CR with an LF
// right after it, or, with LineEnds::any only, a lone LF.
void pass_line_end(TextFile& f) {
    if (f.pos >= f.data.size()) return;
    if (f.data[f.pos] == '\r') {
        ++f.pos;
        if (f.pos < f.data.size() && f.data[f.pos] == '\n') ++f.pos;
    } else if (f.data[f.pos] == '\n') {
        ++f.pos;
    }
}

// Without a line end before the end of the data this gives the data's size, so an unterminated
// last line still counts as a line.
std::size_t line_end(const TextFile& f) {
    const auto end = f.ends == LineEnds::any ? f.data.find_first_of("\r\n", f.pos) : f.data.find('\r', f.pos);
    return end == std::string::npos ? f.data.size() : end;
}

// "123.45" and "123." as their whole part; anything else unchanged.
std::string_view drop_fraction(std::string_view s) {
    const auto dot = s.find('.');
    if (dot == std::string_view::npos || dot == 0) return s;
    for (char c : s.substr(dot + 1))
        if (c < '0' || c > '9') return s;
    // A digit must stand before the dot: "-.5" stays as it is and is then refused, where cutting
    // it would leave a bare "-".
    const char before = s[dot - 1];
    return before >= '0' && before <= '9' ? s.substr(0, dot) : s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole of `s` as a signed decimal number, or hex after "$" (at most 8
// digits, taken as a 32-bit pattern).
std::optional<std::int32_t> parse_number(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t value = 0;
    if (!s.empty() && s.front() == '$') {
        s.remove_prefix(1);
        if (s.empty() || s.size() > 8) return std::nullopt;
        std::uint32_t bits = 0;
        for (char c : s) {
            const int d = hex_digit(c);
            if (d < 0) return std::nullopt;
            bits = bits << 4 | static_cast<std::uint32_t>(d);
        }
        // The cast makes "$FFFFFFFF" -1; a minus before it then gives 1.
        value = static_cast<std::int32_t>(bits);
    } else {
        if (s.empty()) return std::nullopt;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            // One more than INT32_MAX passes here so that "-2147483648" can be read; without the
            // minus the range check below refuses it. Testing at each digit also keeps `value` far
            // from overflowing.
            if (value > 2147483648LL) return std::nullopt;
        }
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
}  // namespace

namespace {
// After a failed open `error` is still 0 and `data` is empty, so reads give empty text or 0
// without failed() showing it: the caller has to look at the returned errno.
int open_text(TextFile& f, std::string_view path, LineEnds ends, std::size_t limit, platform::FileKind kind) {
    f = TextFile{};
    f.ends = ends;
    const platform::ReadResult r = platform::read_at(path, 0, limit, f.data, false, kind);
    if (r.open_error != 0) {
        f.data.clear();
        return r.open_error;
    }
    f.error = r.read_error;
    cut_at_eof_mark(f.data);
    f.open = true;
    return 0;
}
}  // namespace

int text_open(TextFile& f, std::string_view path, LineEnds ends) {
    return open_text(f, path, ends, text_file_limit, platform::FileKind::any);
}

int text_open_node_file(TextFile& f, std::string_view path) {
    return open_text(f, path, LineEnds::cr, node_file_limit, platform::FileKind::regular);
}

void text_open_bytes(TextFile& f, std::string_view bytes, LineEnds ends) {
    f = TextFile{};
    f.ends = ends;
    f.data.assign(bytes);
    cut_at_eof_mark(f.data);
    f.open = true;
}

void text_close(TextFile& f) { f.open = false; }

// An error stops `pos` from moving, so a loop that reads until this holds must also test failed().
bool text_eof(const TextFile& f) { return f.pos >= f.data.size(); }

std::string text_read_line(TextFile& f) {
    if (f.failed()) return {};
    const std::size_t end = line_end(f);
    std::string line = f.data.substr(f.pos, std::min(end - f.pos, max_text));
    // Moves to the real line end, not to the end of the kept text: of a 300-byte line the last 45
    // bytes are dropped and don't turn up as the next line.
    f.pos = end;
    pass_line_end(f);
    return line;
}

void text_skip_line(TextFile& f) {
    if (f.failed()) return;
    f.pos = line_end(f);
    pass_line_end(f);
}

void text_skip_lines(TextFile& f, int count) {
    for (int i = 0; i < count; ++i) text_skip_line(f);
}

std::int32_t text_read_number_line(TextFile& f, NumberForm form) {
    if (f.failed()) return 0;
    while (f.pos < f.data.size() && static_cast<unsigned char>(f.data[f.pos]) <= ' ') ++f.pos;
    // Nothing but blanks up to the end gives 0 without setting the error, unlike a run that is no
    // number.
    if (text_eof(f)) return 0;
    std::size_t end = f.pos;
    while (end < f.data.size() && end - f.pos<max_number_run&& static_cast<unsigned char>(f.data[end])> ' ') ++end;
    std::string_view run = std::string_view(f.data).substr(f.pos, end - f.pos);
    if (form == NumberForm::fraction) run = drop_fraction(run);
    const auto n = parse_number(run);
    if (!n) {
        f.error = -1;
        return 0;
    }
    f.pos = end;
    // Whatever follows the number on its line is dropped: "42 abc" gives 42.
    text_skip_line(f);
    return *n;
}

// Only leading spaces are skipped; a tab in front or a space after the digits, as in "42 ", makes
// the text no number.
std::optional<std::int32_t> number_by_value(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return parse_number(text);
}

std::int32_t value_of(std::string_view text) { return number_by_value(text).value_or(0); }

}  // namespace runtime
