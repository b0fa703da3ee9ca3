// A string of CP437 bytes with a maximum length: a longer value is cut when
// it is stored, in this one place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

template <std::size_t Max>
struct CountedString {
    static constexpr std::size_t capacity = Max;
    std::string text;

    CountedString() = default;
    CountedString(std::string_view s) : text(s.substr(0, std::min(s.size(), Max))) {}  // NOLINT: implicit on purpose
    CountedString(const char* s) : CountedString(std::string_view(s)) {}               // NOLINT
    CountedString& operator=(std::string_view s) {
        text.assign(s.substr(0, std::min(s.size(), Max)));
        return *this;
    }
    CountedString& operator=(const char* s) { return *this = std::string_view(s); }
    CountedString& operator=(const std::string& s) { return *this = std::string_view(s); }

    operator std::string_view() const { return text; }  // NOLINT
    const std::string& str() const { return text; }
    bool empty() const { return text.empty(); }
    std::size_t size() const { return text.size(); }
    bool operator==(std::string_view s) const { return text == s; }
};

using String255 = CountedString<255>;

}  // namespace runtime
