#include "runtime/sysop.hpp"

// F10 and Alt-D stay without effect until sysop chat and the shell exist.
void sysop_functions_install() {}
