#include "app/public_line.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/chat_log.hpp"
#include "app/conferences.hpp"
#include "app/history.hpp"
#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/own_room.hpp"
#include "app/rooms.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

void post_to_all_nodes(std::string_view text) {
    door_set_color(color::white, color::black);
    const std::string sender = session_state.alias.str(), origin = sender_origin();
    std::optional<NodeDirectoryLook> look;
    std::vector<NodeFile> files;
    std::vector<int> present;  // once each, whatever spellings its presence file has
    const auto list = [&] {
        if (look) return;
        look.emplace();
        files = look->numbered(presence_file_name(std::string_view()));
        std::set<int> seen;
        for (const NodeFile& file : files)
            if (file.node != caller_info.node_number && seen.insert(file.node).second) present.push_back(file.node);
    };
    const auto alive = [&files](int node) {
        for (const NodeFile& file : files)
            if (file.node == node && door_node_file_online(file.name)) return true;
        return false;
    };
    if (is_kick_order(origin, text)) {  // delivered to nobody
        list();
        announce_gone_chat_nodes(*look);
        history_keep(text);
        chat_log_write(chat_log_public_line(caller_info.node_number, session_state.alias, text));
        return;
    }
    // The line rings go first, before the line's file is written, the
    // directory listed and the tests of life: to the nodes present at the
    // last post, then to those that came since. Only a door in chat mode
    // holds its bell, and the bell of a door that is gone rings nobody. With
    // rooms, who is in this room is read first: a node may have left it.
    // A draft that then cannot be written ends the door as before; the nodes
    // rung have shown a line whose file never comes, as when a sender ends
    // between its rings and its links.
    std::vector<int>& rung = present_at_last_post();
    if (rooms_on()) rung.clear();
    RelayedLine relayed = ring_lines(rung, sender, origin, text);
    NodeFileDraft draft;
    write_draft(
        draft,
        [&] {
            list();
            for (int n : in_own_room(present))
                if (alive(n)) return first_slot_name(*look, std::to_string(n));
            return std::string();
        },
        sender, origin, text);
    list();
    const std::vector<int> here = in_own_room(present);
    std::vector<int> since;
    for (int n : here)
        if (std::find(rung.begin(), rung.end(), n) == rung.end()) since.push_back(n);
    const RelayedLine relayed_since = ring_lines(since, sender, origin, text);
    relayed.sent_ms = std::max(relayed.sent_ms, relayed_since.sent_ms);
    relayed.nodes.insert(relayed.nodes.end(), relayed_since.nodes.begin(), relayed_since.nodes.end());
    if (!rooms_on()) rung = present;
    std::vector<int> online;
    for (int n : here)
        if (alive(n)) online.push_back(n);
    announce_gone_chat_nodes(*look);
    link_and_ring(draft, *look, online, relayed);
    history_keep(text);
    chat_log_write(chat_log_public_line(caller_info.node_number, session_state.alias, text));
}

}  // namespace app
