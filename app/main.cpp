#include <string_view>

#include "app/session.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"
#include "runtime/sysop_attach.hpp"

int main(int argc, char** argv) {
    if (const auto answered = answer_command_query(argc, argv)) return *answered;
    if (argc >= 2 && std::string_view(argv[1]) == "attach") return attach_command(argc - 2, argv + 2);
    door_console_open();
    sysop_attach_start();  // before door_init: its exit handler runs last
    door_init(argc, argv);
    session_run();
}
