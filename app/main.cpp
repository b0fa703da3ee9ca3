/*
 * Answers a command query, or runs attach, post or who on the arguments after its name and returns
 * that command's status; anything else opens the console, starts the sysop attach, initialises the
 * door and runs the session.
 */
#include <string_view>

#include "app/session.hpp"
#include "app/sysop_commands.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"
#include "runtime/sysop_attach.hpp"

int main(int argc, char** argv) {
    if (const auto answered = runtime::answer_command_query(argc, argv)) return *answered;
    if (argc >= 2 && std::string_view(argv[1]) == "attach") return runtime::attach_command(argc - 2, argv + 2);
    if (argc >= 2 && std::string_view(argv[1]) == "post") return app::post_command(argc - 2, argv + 2);
    if (argc >= 2 && std::string_view(argv[1]) == "who") return app::who_command(argc - 2, argv + 2);
    runtime::door_console_open();
    runtime::sysop_attach_start();  // before door_init: its exit handler runs last
    runtime::door_init(argc, argv);
    app::session_run();
}
