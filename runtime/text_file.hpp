// The one reader of text files (the configuration file, the drop files and
// the node files). A line ends at CR, with an LF directly after it belonging
// to the line end; 1Ah ends the file. Reads past the end give empty text or
// 0. The first read error is sticky: later reads consume nothing, and the
// owner checks `failed()` once, after closing.
//
// Files that other programs write (the configuration file and the drop
// files) may come from Linux tools that end lines with LF alone; opened with
// LineEnds::any, CR, CR LF and LF each end one line. Node files keep the
// strict rule, so an LF inside their text stays part of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

enum class LineEnds { cr, any };

// Where reading stops: no text file the door reads comes near this, and a
// device or an endless file under a drop-file name cannot hold the door.
inline constexpr std::size_t text_file_limit = 4u << 20;

struct TextFile {
    std::string data;  // contents up to the first 1Ah
    std::size_t pos = 0;
    LineEnds ends = LineEnds::cr;
    int error = 0;  // errno of the first failure, or -1 for a bad number
    bool open = false;
    bool failed() const { return error != 0; }
};

// Returns 0, or the errno that kept the file from being opened. A failed
// read after opening shows as the sticky error.
int text_open(TextFile& f, std::string_view path, LineEnds ends = LineEnds::cr);
// Where a node file's reading stops: the door writes three short lines.
inline constexpr std::size_t node_file_limit = 64u << 10;
// Opens a node file: a regular file only, never through a symbolic link;
// anything else under the name is absent (ENOENT). At most node_file_limit
// bytes are read.
int text_open_node_file(TextFile& f, std::string_view path);
// A text file held in memory (for tests and for readers of records).
void text_open_bytes(TextFile& f, std::string_view bytes, LineEnds ends = LineEnds::cr);
void text_close(TextFile& f);
bool text_eof(const TextFile& f);

// Reads the rest of the current line (at most 255 bytes kept) and moves to
// the next line.
std::string text_read_line(TextFile& f);
// Reads a numeric item: skips blanks, control bytes and line ends, converts
// the run of bytes above blank (decimal, or hex after "$"), then moves to
// the next line. A run that is no number is a read error and gives 0.
// NumberForm::fraction also takes a decimal fraction after the whole number
// ("3600.00") and drops it, for files that hold a count as a real number.
enum class NumberForm { whole, fraction };
std::int32_t text_read_number_line(TextFile& f, NumberForm form = NumberForm::whole);
// Moves to the next line without keeping anything.
void text_skip_line(TextFile& f);
void text_skip_lines(TextFile& f, int count);

// Conversion by value: leading blanks skipped, then the whole rest must be
// a signed decimal or "$" hex number; anything else gives 0.
std::int32_t value_of(std::string_view text);
// The same, with nothing where the text is no number.
std::optional<std::int32_t> number_by_value(std::string_view text);

}  // namespace runtime
