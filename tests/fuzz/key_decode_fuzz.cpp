// Terminal input of any shape decodes without a fault and always moves on.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/key_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    bool quiet = size % 2 == 0;
    while (!rest.empty()) {
        const platform::KeyDecode k = platform::decode_key(rest, quiet);
        if (k.used > rest.size() || k.count > 2) __builtin_trap();
        if (k.status == platform::KeyDecode::Status::partial) {
            if (quiet) __builtin_trap();  // quiet input always resolves
            quiet = true;
            continue;
        }
        if (k.used == 0) __builtin_trap();
        rest = rest.subspan(k.used);
    }
    return 0;
}
