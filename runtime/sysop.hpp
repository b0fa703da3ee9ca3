// The sysop's functions run from inside a key wait: chat with the caller
// (F10) and the shell (Alt-D).
#pragma once

// Connects F10 and Alt-D to the sysop's functions.
void sysop_functions_install();
