#include "platform/reset.hpp"

#include "platform/attach_server.hpp"
#include "platform/descriptors.hpp"
#include "platform/dir_watch.hpp"
#include "platform/life_lock.hpp"
#include "platform/node_bell.hpp"
#include "platform/process.hpp"
#include "platform/records.hpp"

namespace platform {

void platform_reset() {
    // What holds descriptors or limits of the process is handed back first;
    // the records then forget it all (the console's terminal restored as it
    // goes).
    attach_stop();
    life_lock_release_all();
    dir_watch_stop();
    bell_close();
    bell_forget_rung();
    descriptors_restore_limit();
    process_reset();
    platform_records() = PlatformRecords{};
}

}  // namespace platform
