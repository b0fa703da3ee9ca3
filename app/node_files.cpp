// The start-up and exit sweep of the own node's files.
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"

int sweep_message_slots(const std::function<bool(int)>& exists, const std::function<void(int)>& remove) {
    int misses = 0;
    for (int slot = 1; slot <= 999; ++slot) {
        if (exists(slot))
            remove(slot);
        else
            ++misses;
        // Never reset: the walk stops at the fifteenth absent slot overall.
        if (misses == 15) return slot;
    }
    return 999;
}

void node_files_sweep() {
    const int node = caller_info.node_number;
    const std::string presence = presence_file_name(node);
    // A node directory that cannot be read would make every file look
    // absent and leave the node's files behind unseen.
    if (const int e = door_directory_test(presence)) door_fatal_io_error(e, "cannot read the node directory of", presence);
    if (file_exists(presence)) file_delete(presence);
    sweep_message_slots([node](int slot) { return file_exists(message_file_name(node, slot)); },
                        [node](int slot) { file_delete(message_file_name(node, slot)); });
}
