// The start-up and exit sweep of the own node's files: its presence file,
// its message slots and the hidden files (drafts, taken messages, the
// doorbell) that one of its doors killed in the middle of a post or a take
// left behind. One listing of the node directory serves the whole sweep;
// only where the directory cannot be listed are the names tried one by one.
#include <string>

#include "app/message_files.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

int sweep_message_slots(const std::function<bool(int)>& exists, const std::function<void(int)>& remove) {
    int misses = 0;
    for (int slot = 1; slot <= highest_message_slot; ++slot) {
        if (exists(slot))
            remove(slot);
        else
            ++misses;
        // Never reset: the walk stops at the fifteenth absent slot overall.
        if (misses == slot_miss_limit) return slot;
    }
    return highest_message_slot;
}

namespace {
void sweep_listed(const DirectoryListing& listing, int node) {
    const std::string node_text = std::to_string(node);
    const std::string presence = door_listing_find(listing, presence_file_name(node));
    if (file_exists(presence)) file_delete(presence);
    for (const std::string& name : door_listing_numbered(listing, message_file_prefix(node), highest_message_slot))
        sweep_message_file(name);
    const std::string hidden = node_hidden_prefix(node_text);
    const std::string_view own = std::string_view(hidden).substr(listing.prefix.size());
    for (const std::string& name : listing.names)
        if (name.starts_with(own)) door_file_erase(listing.prefix + name);  // gone meanwhile: fine
}
}  // namespace

void node_files_sweep() {
    const int node = caller_info.node_number;
    door_drafts_owned_by(std::to_string(node));
    const std::string presence = presence_file_name(node);
    // A node directory that cannot be read would make every file look
    // absent and leave the node's files behind unseen.
    if (const int e = door_directory_test(presence))
        door_fatal_io_error(e, "cannot read the node directory of", presence);
    const DirectoryListing listing = door_list_directory_of(presence);
    if (listing.error == 0) {
        sweep_listed(listing, node);
        return;
    }
    if (file_exists(presence)) file_delete(presence);
    sweep_message_slots([node](int slot) { return file_exists(message_file_name(node, slot)); },
                        [node](int slot) { sweep_message_file(message_file_name(node, slot)); });
}

}  // namespace app
