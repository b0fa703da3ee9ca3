// Every mutable record of the chat door and of the layers below back to how
// a fresh process has them. Each test fixture starts with it.
#pragma once

namespace app {

void app_reset();

}  // namespace app
