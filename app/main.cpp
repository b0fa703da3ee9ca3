#include "app/session.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"

int main(int argc, char** argv) {
    platform::install_signal_handlers();
    platform::set_final_hook(platform::console_close);
    platform::console_open(-1);
    door_init(argc, argv);
    session_run();
}
