// The door kit's mutable records (records.hpp) back to how a fresh process
// has them, once the caller's line is out of the wait, and then the
// platform's below them.
#pragma once

namespace runtime {

void runtime_reset();

}  // namespace runtime
