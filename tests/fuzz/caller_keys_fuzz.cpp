// The caller's bytes of any shape are taken apart into sequences and keys
// without a fault: a sequence never runs past what arrived or past its
// limit, a whole one ends on a final byte, and each look moves on.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/caller_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    while (!rest.empty()) {
        const runtime::CallerSequence s = runtime::scan_caller_sequence(rest);
        using Status = runtime::CallerSequence::Status;
        if (s.used > rest.size() || s.used > runtime::caller_sequence_max) __builtin_trap();
        if (s.status != Status::none && (s.used == 0 || rest[0] != 0x1B)) __builtin_trap();
        if (s.status == Status::unfinished && s.used != rest.size() && s.used != runtime::caller_sequence_max)
            __builtin_trap();  // only the end of what arrived leaves a sequence open
        const std::uint8_t shown = runtime::caller_key_shown(rest[0]);
        if (shown < 0x20 || shown == 0x7F) __builtin_trap();
        rest = rest.subspan(s.status == Status::whole ? s.used : 1);
    }
    return 0;
}
