#include "runtime/sysop_broadcast.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "runtime/records.hpp"

namespace runtime {

void (*&broadcast_deliver_hook)(std::string_view text) = runtime_records().hooks.broadcast_deliver;

namespace {
constexpr int prompt_row = 23;
constexpr std::uint8_t prompt_attr = 0x1F;  // white on blue: no screen of the door's looks like it
}  // namespace

void sysop_broadcast() {
    platform::Screen& s = platform::console().screen;
    const platform::Screen kept = s;
    s.attr = prompt_attr;
    s.cursor_x = 1;
    s.cursor_y = prompt_row;
    for (int col = 1; col <= platform::screen_cols; ++col) s.at(col, prompt_row) = {' ', prompt_attr};
    platform::console_write(std::string(broadcast_prompt));
    // One column short of the row's end, so that nothing wraps or scrolls.
    const std::string line = platform::console_read_line(platform::screen_cols - broadcast_prompt.size() - 1);
    s.memory = kept.memory;
    s.cursor_x = kept.cursor_x;
    s.cursor_y = kept.cursor_y;
    s.attr = kept.attr;
    platform::console_flush();
    if (line.find_first_not_of(' ') != std::string::npos && broadcast_deliver_hook) broadcast_deliver_hook(line);
}

}  // namespace runtime
