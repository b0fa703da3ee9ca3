#include "app/conferences.hpp"

#include <vector>

#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

std::string conference_file_name(int node) { return door_config.node_dir.str() + "Confon." + std::to_string(node); }

void announce_to_conference(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    std::vector<int> members;
    for (const NodeFile& file : look.numbered(door_config.node_dir.str() + "Confon."))
        if (file_exists(file.name)) members.push_back(file.node);
    deliver_to_nodes(look, members, "Automated System", "Gabblery", text);
}

}  // namespace app
