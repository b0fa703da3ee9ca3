/*
 * Holds the one console record, built on the first call.
 */
#include "platform/console_record.hpp"

namespace platform {

LocalConsole& console() {
    static LocalConsole the_console;
    return the_console;
}

}  // namespace platform
