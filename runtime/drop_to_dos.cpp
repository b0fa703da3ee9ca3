// Its own screen copy, apart from sysop chat's: Alt-D inside the chat comes
// back to the chat screen, and ESC then to the screen from before the chat.
#include "runtime/drop_to_dos.hpp"

#include "platform/attach_server.hpp"
#include "platform/console.hpp"
#include "platform/shell.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/saved_screen.hpp"
#include "runtime/serial.hpp"
#include "runtime/sysop_attach.hpp"

namespace runtime {

namespace {
SavedScreen shell_screen;

// The caller's bytes go on arriving while the shell runs; taking them in
// keeps them, in order, for the first key read afterwards.
void take_in_callers_bytes() { serial_rx_ready(); }

void show_shell_notice() {
    platform::Screen& s = platform::console().screen;
    s.attr = 0x07;
    platform::screen_clear_window(s);
    platform::console_write("Type EXIT to return to the door.....\r\n");
}
}  // namespace

void drop_to_dos() {
    // Alt-D from an attached sysop: the shell is that sysop's, on that terminal.
    const bool attached = platform::attach_shell_requested();
    if (!attached && !platform::shell_available()) return;
    saved_screen_take(shell_screen);
    door_set_color(color::yellow, color::black);
    door_writeln("");
    door_writeln("Your sysop has dropped to DOS.....");
    serial_flush();
    show_shell_notice();
    const std::string before = door_activity();
    door_set_activity("sysop shell");
    if (attached) {
        platform::console_flush();  // the viewer's terminal shows the notice before the shell
        platform::attach_shell_run(take_in_callers_bytes);
    } else {
        const platform::ShellRun run = platform::shell_run(take_in_callers_bytes);
        if (run.directory_error != 0)
            door_fatal_io_error(run.directory_error,
                                run.directory.empty() ? "cannot read the working directory" : "cannot enter",
                                run.directory);
    }
    door_set_activity(before);
    // The redraw rebuilds rows 1-23 on both sides; a copy back into the
    // console first would be cleared by it at once.
    saved_screen_give_back(shell_screen);
}

}  // namespace runtime
