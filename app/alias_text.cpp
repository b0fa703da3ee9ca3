/*
 * Compares aliases byte by byte, folding only A to Z, so any other byte, accented letters
 * included, must match exactly for two aliases to be the same.
 */
#include "app/alias_text.hpp"

#include <algorithm>

namespace app {

namespace {
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool same_alias(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

bool blank_alias(std::string_view alias) {
    return std::all_of(alias.begin(), alias.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace app
