#include <cstring>
#include <string>

#include "app/session.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"

int main(int argc, char** argv) {
    platform::install_signal_handlers();
    platform::set_final_hook(platform::console_close);
    if (const platform::ConsoleOpenFailure f = platform::console_open(-1); f.error != 0)
        door_startup_failure("\xFE ERROR: Unable to open GABBLERY_CONSOLE '" + f.path + "' (" + std::strerror(f.error) + ")!");
    door_init(argc, argv);
    session_run();
}
