#include "app/conferences.hpp"

#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "runtime/door.hpp"

std::string conference_file_name(int node) { return door_config.node_dir.str() + "Confon." + std::to_string(node); }

void announce_to_conference(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    for (int n = 1; n <= door_config.highest_node; ++n)
        if (look.exists(conference_file_name(n))) deliver_message(std::to_string(n), "Automated System", "Gabblery", text);
}
