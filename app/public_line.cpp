#include "app/public_line.hpp"

#include <vector>

#include "app/chat_log.hpp"
#include "app/conferences.hpp"
#include "app/history.hpp"
#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/rooms.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

void post_to_all_nodes(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    std::vector<int> online;
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        if (file.node == caller_info.node_number) continue;
        if (door_node_file_online(file.name)) online.push_back(file.node);
    }
    announce_gone_chat_nodes(look);
    deliver_to_nodes(look, in_own_room(online), session_state.alias, sender_origin(), text);
    history_keep(text);
    chat_log_write(chat_log_public_line(caller_info.node_number, session_state.alias, text));
}

}  // namespace app
