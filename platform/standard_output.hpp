// The door's own standard output and error, for the answers it gives
// without starting (usage, version) and for `gabblery attach`'s words: the
// console is never opened for them.
#pragma once

#include <string_view>

namespace platform {

// Writes all of `text`; false when standard output fails (closed, full).
bool write_standard_output(std::string_view text);
// The same on standard error.
bool write_standard_error(std::string_view text);

}  // namespace platform
