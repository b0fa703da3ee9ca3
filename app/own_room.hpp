// Whether the rooms option names rooms, and the caller's room (rooms.hpp
// has the rest of the rooms).
#pragma once

#include <string>

namespace app {

bool rooms_on();
// The caller's room; the first one until the caller changes it.
const std::string& own_room();

}  // namespace app
