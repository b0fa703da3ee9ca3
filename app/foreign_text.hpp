// Text that another caller wrote (an alias, a location, a chat or private
// line read from a node file) is shown with every control byte (00h-1Fh
// and 7Fh) replaced by ".", so that no caller can send cursor moves,
// colours or terminal commands to another caller's screen.
#pragma once

#include <string>
#include <string_view>

namespace app {

std::string neutralise_controls(std::string_view text);

}  // namespace app
