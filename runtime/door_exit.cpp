#include "runtime/door_exit.hpp"

#include <cstring>
#include <string>

#include "platform/console.hpp"
#include "platform/process.hpp"

void door_halt(int code) { platform::halt(code); }

void door_install_exit_handler(void (*handler)()) { platform::exit_chain_push(handler); }

void door_fatal_io_error(int code, std::string_view action, std::string_view path) {
    // Written straight to the screen: the path is the sysop's text, not
    // door output with sequences in it.
    platform::console_write("\r\n\xfe I/O error " + std::to_string(code) + " (" + std::strerror(code) + "): " +
                            std::string(action) + " '" + std::string(path) + "'\r\n");
    platform::halt(code);
}

void door_startup_failure(std::string_view message) {
    platform::console_write("\a\a" + std::string(message) + "\r\n");
    platform::halt(0);
}
