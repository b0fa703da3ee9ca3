#include <cstring>
#include <string>
#include <string_view>

#include "app/session.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/sysop_attach.hpp"

int main(int argc, char** argv) {
    if (const auto answered = answer_command_query(argc, argv)) return *answered;
    if (argc >= 2 && std::string_view(argv[1]) == "attach") return attach_command(argc - 2, argv + 2);
    platform::install_signal_handlers();
    platform::set_final_hook(platform::console_close);
    if (const platform::ConsoleOpenFailure f = platform::console_open(-1); f.error != 0)
        door_startup_failure("\xFE ERROR: Unable to open GABBLERY_CONSOLE '" + f.path + "' (" + std::strerror(f.error) + ")!");
    sysop_attach_start();  // before door_init: its exit handler runs last
    door_init(argc, argv);
    session_run();
}
