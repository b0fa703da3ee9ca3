#include "platform/reset.hpp"

#include "platform/attach_server.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/dir_watch.hpp"
#include "platform/host_report.hpp"
#include "platform/life_lock.hpp"
#include "platform/node_bell.hpp"
#include "platform/process.hpp"

namespace platform {

void platform_reset() {
    attach_stop();
    console() = LocalConsole{};
    set_clock(nullptr);
    process_reset();
    set_syslog_call(nullptr);
    life_lock_release_all();
    dir_watch_stop();
    bell_close();
}

}  // namespace platform
