/*
 * Reads process environment variables; one set but empty yields an empty string.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    // Copied because a later setenv may invalidate the pointer.
    return std::string(value);
}

}  // namespace platform
