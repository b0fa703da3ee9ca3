// What a presence file holds, read (presence.hpp reads and writes it).
#pragma once

#include "runtime/counted_string.hpp"

namespace app {

// Each field as wide as the door writes it, so that a planted file cannot
// push a longer text into another node's rows and prompts.
struct PresenceRecord {
    runtime::CountedString<25> alias;
    runtime::String255 location;       // empty for a local logon
    runtime::CountedString<11> speed;  // a 32-bit number as text; "0" for a local session
};

}  // namespace app
