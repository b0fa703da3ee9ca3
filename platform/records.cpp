/*
 * Hands out the console kept in the process-wide record; platform_reset assigns over it in place,
 * so the reference stays valid.
 */
#include "platform/records.hpp"

namespace platform {

LocalConsole& console() { return platform_records().console; }

}  // namespace platform
