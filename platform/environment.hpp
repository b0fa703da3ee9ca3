// The door's settings in the environment (GABBLERY_*), for what a BBS
// gives per launch.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value; nullopt when it is not set.
std::optional<std::string> environment_value(const std::string& name);

}  // namespace platform
