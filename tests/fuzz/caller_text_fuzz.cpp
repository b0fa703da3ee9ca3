// The caller's bytes of any content, read as UTF-8 keys: every scan takes
// at least one byte and no more than it was given, a key it finds is a
// CP437 byte from 80h, and only the last bytes can be an unfinished one.
#include <cstdint>
#include <span>
#include <string>

#include "runtime/caller_charset.hpp"

using namespace runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    while (!rest.empty()) {
        const CallerUtf8 c = scan_caller_utf8(rest);
        if (c.used == 0 || c.used > rest.size()) __builtin_trap();
        if (c.status == CallerUtf8::Status::character && c.key < 0x80) __builtin_trap();
        if (c.status == CallerUtf8::Status::unfinished && c.used != rest.size()) __builtin_trap();
        rest = rest.subspan(c.used);
    }
    return 0;
}
