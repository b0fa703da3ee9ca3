#include "app/conferences.hpp"

#include <vector>

#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

std::string conference_file_name(int node) { return door_config.node_dir.str() + "Confon." + std::to_string(node); }

void announce_to_conference(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    std::vector<int> members;
    // Only members whose door runs: for others the line would wait in their
    // slots until their next caller's sweep. The caller who entered knows.
    for (int n = 1; n <= door_config.highest_node; ++n) {
        if (n == caller_info.node_number || !look.exists(conference_file_name(n))) continue;
        const std::string presence = look.find(presence_file_name(n));
        if (!presence.empty() && door_node_file_online(presence)) members.push_back(n);
    }
    deliver_to_nodes(look, members, "Automated System", "Gabblery", text);
}

}  // namespace app
