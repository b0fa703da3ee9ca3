#include "app/session.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"

int main(int argc, char** argv) {
    if (const auto answered = answer_command_query(argc, argv)) return *answered;
    platform::install_signal_handlers();
    platform::set_final_hook(platform::console_close);
    platform::console_open(-1);
    door_init(argc, argv);
    session_run();
}
