/*
 * Closes the chat log before its descriptor is overwritten, then resets both layers.
 */
#include "app/reset.hpp"

#include "app/chat_log.hpp"
#include "app/records.hpp"
#include "runtime/reset.hpp"

namespace app {

void app_reset() {
    chat_log_close();
    // Assigned in place, so the session_state reference stays valid.
    app_records() = AppRecords{};
    runtime::runtime_reset();
}

}  // namespace app
