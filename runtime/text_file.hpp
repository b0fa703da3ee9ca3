// The one reader of text files (the configuration file, the drop files and
// the node files). A line ends at CR, with an LF directly after it belonging
// to the line end; 1Ah ends the file. Reads past the end give empty text or
// 0. The first read error is sticky: later reads consume nothing, and the
// owner checks `failed()` once, after closing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TextFile {
    std::string data;  // contents up to the first 1Ah
    std::size_t pos = 0;
    int error = 0;  // errno of the first failure, or -1 for a bad number
    bool open = false;
    bool failed() const { return error != 0; }
};

// Returns 0, or the errno that kept the file from being opened. A failed
// read after opening shows as the sticky error.
int text_open(TextFile& f, std::string_view path);
// A text file held in memory (for tests and for readers of records).
void text_open_bytes(TextFile& f, std::string_view bytes);
void text_close(TextFile& f);
bool text_eof(const TextFile& f);

// Reads the rest of the current line (at most 255 bytes kept) and moves to
// the next line.
std::string text_read_line(TextFile& f);
// Reads a numeric item: skips blanks, control bytes and line ends, converts
// the run of bytes above blank (decimal, or hex after "$"), then moves to
// the next line. A run that is no number is a read error and gives 0.
std::int32_t text_read_number_line(TextFile& f);
// Moves to the next line without keeping anything.
void text_skip_line(TextFile& f);

// Conversion by value: leading blanks skipped, then the whole rest must be
// a signed decimal or "$" hex number; anything else gives 0.
std::int32_t value_of(std::string_view text);
