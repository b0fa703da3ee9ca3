// The door kit's mutable records back to how a fresh process has them (the
// caller, the configuration, the run's state, the command line, the local
// ANSI interpreter, the serial port and its line, the DOOR32.SYS line, the
// input, the sysop functions' hooks, the ending's report), and the
// platform's below them.
#pragma once

namespace runtime {

void runtime_reset();

}  // namespace runtime
