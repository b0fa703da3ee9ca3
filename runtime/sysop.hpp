// The sysop's functions run from inside a key wait: chat with the caller
// (F10) and the shell (Alt-D). Both take the whole screen over and give it
// back on both sides (saved_screen.hpp).
#pragma once

#include "runtime/saved_screen.hpp"

namespace runtime {

// Connects F10 and Alt-D to the sysop's functions.
void sysop_functions_install();

}  // namespace runtime
