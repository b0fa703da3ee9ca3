// The sysop's shell (Alt-D): the caller is told, the sysop gets a shell on
// the local terminal, and afterwards the door goes on where it was, on both
// screens and in its working directory. Offered only where the console is
// known to be the sysop's and a shell exists, or to a sysop attached from
// another terminal (the shell then runs there); otherwise Alt-D does nothing.
#pragma once

namespace runtime {

void drop_to_dos();

}  // namespace runtime
