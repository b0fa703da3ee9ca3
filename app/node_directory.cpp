/*
 * Answers questions about node files from one directory listing, taken when a look is constructed
 * and not refreshed afterwards. Names are compared in lower case but handed back in their listed
 * spelling. The first find sorts the listing into two maps kept in mutable members; message_slots
 * uses them once they exist, while numbered reads the raw listing. If the listing failed, the
 * methods fall back to names as written, tested one at a time or left to the caller to test.
 */
#include "app/node_directory.hpp"

#include <cstdint>

#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {
std::string lower(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
// Cuts at the last dot, so "Msg12.3" gives "msg12"; a name without a dot gives the empty stem.
std::string lower_stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return lower(name.substr(0, dot == std::string_view::npos ? 0 : dot));
}
std::string_view base_of(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void index(const NodeDirectoryLook& look) {
    if (look.indexed) return;
    for (const std::string& n : look.listing.names) {
        // Each name goes into both maps in listing order and with the listing's own prefix, so
        // that a part can stand in for the whole listing in the door_listing calls.
        for (auto* part : {&look.by_stem[lower_stem(n)], &look.by_name[lower(n)]}) {
            part->prefix = look.listing.prefix;
            part->names.push_back(n);
        }
    }
    look.indexed = true;
}
}  // namespace

NodeDirectoryLook::NodeDirectoryLook() : listing(door_list_directory_of(presence_file_name(1))) {}

namespace {
// The part of the listing whose names share the stem of `name`; nullptr when
// no listed name does.
const DirectoryListing* part_for(const NodeDirectoryLook& look, std::string_view name) {
    index(look);
    const auto it = look.by_stem.find(lower_stem(base_of(name)));
    return it == look.by_stem.end() ? nullptr : &it->second;
}
}  // namespace

std::string NodeDirectoryLook::find(std::string_view name) const {
    if (listing.error) return file_exists(name) ? std::string(name) : std::string();
    index(*this);
    // The listed spellings of this name: the exact one wins, else the first.
    const auto it = by_name.find(lower(base_of(name)));
    return it == by_name.end() ? std::string() : door_listing_find(it->second, name);
}

bool NodeDirectoryLook::exists(std::string_view name) const {
    // The listing may be older than the file's removal, so the found name is tested again before
    // it counts as there.
    const std::string found = find(name);
    return !found.empty() && file_exists(found);
}

MessageSlots NodeDirectoryLook::message_slots(std::string_view node_text) const {
    MessageSlots slots;
    slots.node_text = node_text;
    slots.listed = listing.error == 0;
    if (slots.listed) {
        const std::string stem = door_config.node_dir.str() + "Msg" + slots.node_text + ".";
        if (!indexed) {
            slots.names = door_listing_numbered(listing, stem, highest_message_slot);
        } else {
            // A node without pending messages (the usual case) costs nothing.
            if (const DirectoryListing* part = part_for(*this, stem + "1"))
                slots.names = door_listing_numbered(*part, stem, highest_message_slot);
        }
    }
    return slots;
}

namespace {
// n for `rest` that is a node number written without leading zeros and
// within the 16-bit node numbers; 0 otherwise.
int node_number_of(std::string_view rest) {
    // Five digits are at most 99999, which an int holds, so the range test can wait until the end;
    // "0" and "007" are refused here.
    if (rest.empty() || rest.size() > 5 || rest.front() == '0') return 0;
    int n = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= INT16_MAX ? n : 0;
}
}  // namespace

std::vector<NodeFile> NodeDirectoryLook::numbered(std::string_view prefix) const {
    std::vector<NodeFile> files;
    if (listing.error) {
        for (int n = 1; n <= door_config.highest_node; ++n)
            files.push_back({n, std::string(prefix) + std::to_string(n)});
        return files;
    }
    const std::string stem = lower(base_of(prefix));
    std::map<int, std::string> by_node;
    for (const std::string& name : listing.names) {
        if (name.size() <= stem.size() || lower(std::string_view(name).substr(0, stem.size())) != stem) continue;
        const int n = node_number_of(std::string_view(name).substr(stem.size()));
        if (n == 0) continue;
        std::string full = listing.prefix + name;
        const std::string exact = std::string(prefix) + std::to_string(n);
        // Where "WHOSON.3" and "Whoson.3" both exist, the first one listed takes node 3 and gives
        // way only to the caller's spelling. full is copied, not moved, because the next line
        // still needs it.
        const auto [it, fresh] = by_node.try_emplace(n, full);
        if (!fresh && full == exact) it->second = full;
    }
    for (auto& [n, name] : by_node) files.push_back({n, std::move(name)});
    return files;
}

std::string MessageSlots::name(int slot) const {
    if (slot < 1 || slot > highest_message_slot) return {};
    // The vector may end before the slot asked for; slots past its end are free.
    if (listed)
        return static_cast<std::size_t>(slot) < names.size() ? names[static_cast<std::size_t>(slot)] : std::string();
    const std::string exact = message_file_name(node_text, slot);
    return file_exists(exact) ? exact : std::string();
}

int MessageSlots::highest() const {
    // Index 0 stands for no slot; an empty vector starts the loop at -1 and yields 0.
    for (int s = static_cast<int>(names.size()) - 1; s >= 1; --s)
        if (!names[static_cast<std::size_t>(s)].empty()) return s;
    return 0;
}

}  // namespace app
