/*
 * ASCII-only letter folding that ignores the locale, the local-logon check built on it, and a
 * helper that readies a directory for joining.
 */
#include "runtime/door_words.hpp"

#include "runtime/door.hpp"

namespace runtime {

std::uint8_t upper_case(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

std::string upper_case(std::string_view s) {
    std::string out(s);
    // The unsigned cast picks the single-byte overload; bytes from 80h up pass through unchanged.
    for (char& c : out) c = static_cast<char>(upper_case(static_cast<std::uint8_t>(c)));
    return out;
}

bool local_logon_requested() { return upper_case(command_line.param(2)) == "/L"; }

std::string with_final_separator(std::string_view dir) {
    std::string d(dir);
    if (d.empty() || (d.back() != '/' && d.back() != '\\')) d += '/';
    return d;
}

}  // namespace runtime
