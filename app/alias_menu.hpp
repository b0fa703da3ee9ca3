// The alias selection (the name the other nodes see) and the main menu.
#pragma once

namespace app {

// Offers the drop file's names or a new alias, then publishes the presence
// file. Q ends the door.
void alias_selection();
// Loops until the caller quits through the farewell screen.
[[noreturn]] void main_menu();

}  // namespace app
