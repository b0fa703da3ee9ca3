// Chat rooms, where the rooms option names them. Each door in chat mode
// publishes its caller's room in a hidden file beside its node files (the
// room's name and CR LF), which its sweep removes; public lines and
// notices from this door go only to the nodes in the same room. A node in
// the door without such a file runs a copy without rooms: it posts to
// every node, and lines from here reach it as from its own first room.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

bool rooms_on();
// The caller's room; the first one until the caller changes it.
const std::string& own_room();
// Publishes the own room (chat mode's start, a change of room).
void publish_own_room();
// The room node `node` is in: its file's name, or the first room for a
// node without one (a copy without rooms).
std::string room_of(int node, bool* without_rooms = nullptr);
// Of `nodes`, those in the own room (all of them without rooms).
std::vector<int> in_own_room(const std::vector<int>& nodes);
// The room's header: its name, and which live nodes run a copy without rooms.
void show_room_header();
// The chat menu's "Change Conference": the rooms, and the caller's pick.
void change_room();

// The room a caller typed: its number in the list, or a name (any case) or
// the only one that begins so; -1 for none.
int room_named(const std::vector<std::string>& rooms, std::string_view typed);

}  // namespace app
