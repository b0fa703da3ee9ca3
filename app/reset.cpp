#include "app/reset.hpp"

#include "app/message_files.hpp"
#include "app/session.hpp"
#include "runtime/reset.hpp"

namespace app {

void app_reset() {
    session_state = SessionState{};
    forget_kept_messages();
    present_at_last_post().clear();
    runtime::runtime_reset();
}

}  // namespace app
