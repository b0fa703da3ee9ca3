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
    for (const NodeFile& file : look.numbered(door_config.node_dir.str() + "Confon.")) {
        if (file.node == caller_info.node_number || !file_exists(file.name)) continue;
        const std::string presence = look.find(presence_file_name(file.node));
        if (!presence.empty() && door_node_file_online(presence)) members.push_back(file.node);
    }
    deliver_to_nodes(look, members, "Automated System", "Gabblery", text);
}

}  // namespace app
