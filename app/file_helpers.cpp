// The small file operations and the kick permission that the chat door's
// screens share, and the names of the node files.
#include <string>

#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

// An empty name answers false without a look at the disk, and so does a name whose open test gives
// any error.
bool file_exists(std::string_view name) { return !name.empty() && door_file_open_test(name) == 0; }

void file_delete(std::string_view name) {
    if (const int e = door_file_remove(name)) door_fatal_io_error(e, "cannot delete", name);
}

bool caller_may_kick() {
    // Both sides are compared as signed 32-bit values, and a level equal to kick_level is enough.
    return static_cast<std::int32_t>(caller_info.security_level) >= static_cast<std::int32_t>(door_config.kick_level);
}

// An empty node_text gives the bare "Whoson." prefix, which the conference code uses to look up
// the presence files of all nodes.
std::string presence_file_name(std::string_view node_text) {
    return door_config.node_dir.str() + "Whoson." + std::string(node_text);
}

// The closing dot keeps nodes apart: "Msg1." is no prefix of "Msg12.3".
std::string message_file_prefix(int node) { return door_config.node_dir.str() + "Msg" + std::to_string(node) + "."; }

std::string message_file_name(std::string_view node_text, int slot) {
    return door_config.node_dir.str() + "Msg" + std::string(node_text) + "." + std::to_string(slot);
}

std::string presence_file_name(int node) { return presence_file_name(std::to_string(node)); }
std::string message_file_name(int node, int slot) { return message_file_name(std::to_string(node), slot); }

// Callers append their own word to this prefix, such as "bell" here or "chat" and "gone" for the
// conference marks.
std::string node_hidden_prefix(std::string_view node_text) {
    return door_hidden_prefix(presence_file_name(node_text), node_text);
}
std::string node_bell_name(std::string_view node_text) { return node_hidden_prefix(node_text) + "bell"; }

}  // namespace app
