// Door input from the local keyboard. Extended keys (0 and a scan code)
// never reach the chat door; each one starts a new wait.
#include "platform/console.hpp"
#include "platform/wait.hpp"
#include "runtime/door.hpp"
#include "runtime/status_line.hpp"

namespace {
// An ordinary key, or 0 after an extended key has been taken.
std::uint8_t door_read_local_key() {
    const std::uint8_t c = platform::console_read_key();
    if (c != 0) return c;
    platform::console_read_key();
    return 0;
}
}  // namespace

std::uint8_t door_read_key() {
    std::uint8_t v = 0;
    do {
        status_line_show(false);
        v = door_read_local_key();
    } while (v == 0);
    return v;
}

bool door_key_waiting() { return platform::console_key_waiting(); }

void door_read_line(String255& line) {
    std::string buffer;
    for (std::uint8_t c = door_read_key(); c != '\r'; c = door_read_key()) {
        if (c == '\b') {
            if (buffer.empty()) continue;
            buffer.pop_back();
            door_write("\b");
        } else {
            if (buffer.size() < 255) buffer.push_back(static_cast<char>(c));
            door_write(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    line = buffer;
    door_writeln("");
}

void door_idle_wait(int max_ms) {
    platform::console_flush();
    if (!platform::console_key_waiting()) platform::wait_for_activity(max_ms);
}
