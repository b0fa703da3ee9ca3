// Presence files: a node's caller is in the door while the node's file
// "Whoson.<n>" exists. It holds three lines (alias, location, speed), each
// ended by CR LF, and is only ever published whole, by a rename, so that a
// reader sees the old content or the new one and never a mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/counted_string.hpp"

namespace app {

// Each field as wide as the door writes it, so that a planted file cannot
// push a longer text into another node's rows and prompts.
struct PresenceRecord {
    runtime::CountedString<25> alias;
    runtime::String255 location;       // empty for a local logon
    runtime::CountedString<11> speed;  // a 32-bit number as text; "0" for a local session
};

// Before the welcome question: a presence name of the own node taken by
// anything but a regular file is a start-up failure naming it, and an
// earlier door still alive on the node is hung up and waited for.
void presence_startup_checks();

// Publishes the own node's presence file, with the progress screen.
void presence_write();

// The record in the presence file `name`, or nothing when the file cannot
// be opened or its door is gone (nobody is on-line there). A read that fails once the file is
// open is a fatal I/O error.
std::optional<PresenceRecord> presence_read(std::string_view name);

}  // namespace app
