// Every mutable record of the chat door (records.hpp) and of the layers
// below back to how a fresh process has them, once the transcript is
// closed. Each test fixture starts with it.
#pragma once

namespace app {

void app_reset();

}  // namespace app
