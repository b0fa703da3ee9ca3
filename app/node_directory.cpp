#include "app/node_directory.hpp"

#include "app/session.hpp"
#include "runtime/door.hpp"

NodeDirectoryLook::NodeDirectoryLook() : listing(door_list_directory_of(presence_file_name(1))) {}

std::string NodeDirectoryLook::find(std::string_view name) const {
    if (listing.error) return file_exists(name) ? std::string(name) : std::string();
    return door_listing_find(listing, name);
}

bool NodeDirectoryLook::exists(std::string_view name) const {
    const std::string found = find(name);
    return !found.empty() && file_exists(found);
}

MessageSlots NodeDirectoryLook::message_slots(std::string_view node_text) const {
    MessageSlots slots;
    slots.node_text = node_text;
    slots.listed = listing.error == 0;
    if (slots.listed)
        slots.names = door_listing_numbered(listing, door_config.node_dir.str() + "Msg" + slots.node_text + ".", 999);
    return slots;
}

std::string MessageSlots::name(int slot) const {
    if (slot < 1 || slot > 999) return {};
    if (listed) return names[static_cast<std::size_t>(slot)];
    const std::string exact = message_file_name(node_text, slot);
    return file_exists(exact) ? exact : std::string();
}

int MessageSlots::highest() const {
    for (int s = static_cast<int>(names.size()) - 1; s >= 1; --s)
        if (!names[static_cast<std::size_t>(s)].empty()) return s;
    return 0;
}
