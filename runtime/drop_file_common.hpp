// The steps every drop-file reader shares: the path, the existence test,
// opening, the one read-error check after closing, and the messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/text_file.hpp"

namespace runtime {

// A drop file's names and the wording of its messages.
struct DropFile {
    std::string_view exist_name;  // looked up for the existence test
    std::string_view open_name;   // looked up for opening
    std::string_view shown;       // the name in the messages
    std::string_view read_error_lead = "\xFE ERROR reading from file: ";
    std::string_view read_error_tail = "!";
};

enum class DropFailure { not_found, cannot_open, read_error };

// drop_file_dir + name.
std::string drop_path(std::string_view name);
// The format's message, with drop_file_dir as configured and the file's
// name as it is on disk.
std::string drop_failure_message(const DropFile& file, DropFailure failure);
[[noreturn]] void drop_fail(const DropFile& file, DropFailure failure);

// Existence test and opening as a text file (CR, CR LF and LF end lines);
// returns only when the file is open.
void drop_text_open(TextFile& f, const DropFile& file);
// Closes the file and ends the door when any read failed.
void drop_text_close(TextFile& f, const DropFile& file);

// Runs after the existence tests and before the opening. Tests set it to
// make a file vanish in that gap, the one way to reach the cannot-open
// message: the existence test opens the file for reading and writing, so
// no state of the file makes the later opening for reading fail.
extern std::function<void()>& drop_file_after_test;

// A number stored in a 16-bit field keeps its low 16 bits.
std::int16_t low16(std::int32_t n);
// A time allowance in minutes, clamped to the 16-bit range: kept to its low
// bits, a long allowance would wrap negative and end the session at once.
std::int16_t allowance16(std::int32_t minutes);
// The line's fourth character converted by value: a digit gives its value,
// anything else (or a line shorter than four) 0. "COM2:" gives 2.
std::int16_t fourth_character(std::string_view line);
// A location line as the readers keep it: one of blanks and commas only (a
// BBS that joins an empty city and state with ", ") is no location.
std::string location_text(std::string_view line);

}  // namespace runtime
