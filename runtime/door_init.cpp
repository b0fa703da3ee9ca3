// Start-up and shutdown of the door kit, and the names of its global records.
#include <cstring>
#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/descriptors.hpp"
#include "platform/process.hpp"
#include "runtime/command_options.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/door_input.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"
#include "runtime/status_line.hpp"
#include "runtime/sysop.hpp"
#include "runtime/text_file.hpp"

namespace runtime {

// References bound to the fields of runtime_records(), not copies: an assignment through a name,
// such as door_init's to command_line, changes the shared record itself.
CallerInfo& caller_info = runtime_records().caller_info;
DoorConfig& door_config = runtime_records().door_config;
RuntimeState& runtime_state = runtime_records().runtime_state;
CommandLine& command_line = runtime_records().command_line;

// words[0] is never given out: param(0), a negative n and an n past param_count() give an empty
// string, so a missing parameter needs no test first.
std::string CommandLine::param(int n) const { return n >= 1 && n <= param_count() ? words[n] : std::string(); }

namespace {
// Clears all 25 rows, then narrows the window to rows 1 to 23, which keeps rows 24 and 25 out of
// it; door_shutdown clears those two.
void prepare_console() {
    platform::Screen& s = platform::console().screen;
    s.attr = 0x07;
    platform::screen_set_window(s, 1, 1, 80, 25);
    platform::screen_clear_window(s);
    platform::screen_set_window(s, 1, 1, 80, 23);
}
}  // namespace

void door_console_open() {
    platform::install_signal_handlers();
    if (const platform::ConsoleOpenFailure f = platform::console_open(-1); f.error != 0)
        door_startup_failure("\xFE ERROR: Unable to open GABBLERY_CONSOLE '" + f.path + "' (" + std::strerror(f.error) +
                             ")!");
}

void door_init(int argc, char** argv) {
    const CommandOptions options = parse_command_options(argc, argv);
    platform::descriptors_raise_limit();
    // The last option stands in for argv[0], which nothing reads.
    command_line = CommandLine{argc - options.taken, argv + options.taken, options.drop_path};
    if (!options.error.empty()) door_startup_failure(options.error);
    read_config();
    // Taken after read_config, so a second parameter replaces whatever irq_override held. 0 to 15
    // pass; 16 or -1 ends the start-up.
    if (command_line.param_count() >= 2) {
        door_config.irq_override = static_cast<std::int16_t>(value_of(command_line.param(2)));
        if (door_config.irq_override < 0 || door_config.irq_override > 15)
            door_startup_failure("\xfe ERROR: Invalid Nonstandard IRQ!");
    }
    serial_held_hook = door_serve_while_held;
    if (const std::string failure = serial_open(caller_info.com_port); !failure.empty()) door_startup_failure(failure);
    door_caller_line_settled();
    // A nonzero locked_baud wins; when it is 0, a caller's rate of 2400 sets the line to 2400.
    serial_configure(door_config.locked_baud != 0 ? door_config.locked_baud : caller_info.baud_rate, 8, 'N', 1);
    const platform::TimeOfDay now = platform::clock().time_of_day();
    runtime_state.start_time = StartTime{static_cast<std::uint16_t>(now.hour), static_cast<std::uint16_t>(now.minute),
                                         static_cast<std::uint16_t>(now.second)};
    runtime_state.start_ms = platform::clock().monotonic_ms();
    sysop_functions_install();
    prepare_console();
    status_line_show(true);
}

void door_console_close() { platform::console_close(); }

// The colour and the scroll area's reset may send bytes to the caller, so both come before
// serial_close. door_set_color does nothing without ANSI, so the local attribute is also set
// directly before rows 24 and 25 are cleared.
void door_shutdown() {
    door_set_color(color::light_grey, color::black);
    door_caller_scroll_area(0);
    serial_close();
    platform::Screen& s = platform::console().screen;
    s.attr = 0x07;
    platform::screen_set_window(s, 1, 24, 80, 25);
    platform::screen_clear_window(s);
}

}  // namespace runtime
