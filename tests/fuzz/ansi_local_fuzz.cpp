// Any byte stream through the local ANSI interpreter keeps the cursor inside
// the window and the pending sequence bounded.
#include <cstddef>
#include <cstdint>

#include "platform/screen.hpp"
#include "runtime/ansi_local.hpp"

using namespace runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Screen s;
    platform::screen_set_window(s, 1, 1, 80, 23);
    AnsiLocalState st;
    for (std::size_t i = 0; i < size; ++i) {
        ansi_local_put(s, st, data[i]);
        if (s.cursor_x < s.window.left || s.cursor_x > s.window.right || s.cursor_y < s.window.top ||
            s.cursor_y > s.window.bottom || st.pending.size() > 255)
            __builtin_trap();
    }
    return 0;
}
