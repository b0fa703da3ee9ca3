// The sysop's shell (Alt-D): the program named by SHELL, else /bin/sh, run
// on the console's terminal with the terminal in its normal mode, while the
// door waits for it. Offered only on a terminal known to be the sysop's: a
// caller on a pseudo-terminal must never reach a shell.
#pragma once

#include <string>

namespace platform {

// The program to run for `shell_setting` (the value of SHELL; nullptr or
// empty: /bin/sh). A name without a slash is looked up in PATH. Empty when
// it names nothing that can be executed.
std::string shell_program(const char* shell_setting);

// True when a shell can be offered now: the console has a terminal, it is
// known to be the sysop's, and shell_program(getenv("SHELL")) names one.
bool shell_available();

struct ShellRun {
    // Non-zero (an errno value) when the door's working directory could not
    // be read before the shell or entered again after it; `directory` says
    // which. The door must then stop: its relative paths mean nothing.
    int directory_error = 0;
    std::string directory;
};

// Runs the shell when shell_available(), and waits for it to end. The
// terminal shows what the console showed before; afterwards it is raw again
// and is redrawn in full at the next flush. `tick` runs about once a second
// meanwhile (the door keeps taking in the caller's bytes). An ending signal
// that arrives meanwhile takes effect at the door's next wait, after the
// sysop has left the shell.
ShellRun shell_run(void (*tick)() = nullptr);

}  // namespace platform
