// The caller's bytes taken as keys (caller_keys.hpp says which sequences
// are dropped).
#pragma once

#include <cstdint>

#include "runtime/door.hpp"

namespace runtime {

// Drops the escape sequences at the front of what the caller sent; true
// when a byte is left to be taken as a key. A sequence must be whole among
// the bytes that have arrived: what is unfinished after the quiet time is
// dropped, or, when it is a lone ESC, is the ESC key. It consumes what it
// drops, so it is a step of the input, not a test.
bool caller_drop_to_key();
// An unfinished sequence waits at the front for its quiet time (a lone ESC
// found to be a key waits no more).
bool caller_sequence_unfinished();
// The last look stopped after a ring of sequences.
bool caller_flood_cut();
// Whether a key from the caller is waiting, the escape sequences of their
// terminal's function and arrow keys dropped first (caller_drop_to_key).
bool door_caller_key_waiting();
// Takes the caller's waiting key; after a CR, the NUL or LF that completes
// that Enter is dropped by the next key test.
std::uint8_t door_read_caller_key();
// Sleeps until a key or a byte arrives, or `timeout_ms` passes; a wait for
// the caller alone (`for_keys` false) sleeps on while a local key waits.
void input_idle(int timeout_ms, bool for_keys = true);

}  // namespace runtime
