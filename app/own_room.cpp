/*
 * Settles the caller's room on first use: own_room stores the first configured room in the session
 * while none is set, and returns a reference to that session field.
 */
#include "app/own_room.hpp"

#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

bool rooms_on() { return !runtime::door_config.options.rooms.empty(); }

const std::string& own_room() {
    std::string& room = session_state.room;
    if (room.empty() && rooms_on()) room = runtime::door_config.options.rooms.front();
    return room;
}

}  // namespace app
