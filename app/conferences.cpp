#include "app/conferences.hpp"

#include <vector>

#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

std::string conference_file_name(int node) { return door_config.node_dir.str() + "Confon." + std::to_string(node); }

void announce_to_conference(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    std::vector<int> members;
    for (int n = 1; n <= door_config.highest_node; ++n)
        if (look.exists(conference_file_name(n))) members.push_back(n);
    deliver_to_nodes(look, members, "Automated System", "Gabblery", text);
}

}  // namespace app
