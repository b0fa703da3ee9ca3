// The messages between a door and `gabblery attach`, as pure byte logic.
// Every message is one type byte, a 4-byte little-endian length and that
// many bytes. The door sends a hello, then screens (the whole 80 x 25
// screen each time, so a slow viewer can skip to the newest), a shell
// request or a refusal; the viewer sends PC key codes and "shell done".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.hpp"

namespace platform {

namespace attach_msg {
inline constexpr char hello = 'H';       // door: AttachHello
inline constexpr char screen = 'S';      // door: AttachScreen
inline constexpr char shell = 'X';       // door: run your shell now
inline constexpr char refused = 'R';     // door: why the connection is refused
inline constexpr char keys = 'K';        // viewer: PC key codes
inline constexpr char shell_done = 'x';  // viewer: the shell has ended
}  // namespace attach_msg

// More than this in one message is garbage: the connection is dropped.
inline constexpr std::size_t attach_max_payload = 64 * 1024;

struct AttachMessage {
    char type = 0;
    std::string payload;
};

std::string attach_frame(char type, std::string_view payload);

struct AttachParse {
    std::vector<AttachMessage> messages;
    bool garbage = false;  // a length past attach_max_payload
};
// Takes the complete messages off the front of `buffer`; an unfinished one
// stays for the next bytes.
AttachParse attach_parse(std::string& buffer);

// Who the door is serving, for the list of doors.
struct AttachHello {
    int node = 0;
    long pid = 0;
    std::string caller;  // UTF-8
    std::string doing;
};
std::string attach_hello_encode(const AttachHello& h);
// The caller and what the door is doing come back through attach_printable.
std::optional<AttachHello> attach_hello_decode(std::string_view payload);

// A peer's text as it may be printed on the sysop's terminal: UTF-8 kept,
// every control character (00h-1Fh, 7Fh, U+0080-U+009F) and every byte
// that is not part of well-formed UTF-8 shown as ".".
std::string attach_printable(std::string_view text);

// What the renderer needs of the screen, and the bells of this frame.
struct AttachScreen {
    ScreenMemory memory{};
    int cursor_x = 1;
    int cursor_y = 1;
    std::uint16_t cursor_shape = cursor_shape_normal;
    unsigned bells = 0;
};
inline constexpr std::size_t attach_screen_size = sizeof(ScreenMemory) + 5;
std::string attach_screen_encode(const Screen& s, unsigned bells);
std::optional<AttachScreen> attach_screen_decode(std::string_view payload);
// Puts a received screen into `s` (window and attribute stay as they are).
void attach_screen_apply(const AttachScreen& a, Screen& s);

// The key codes of a keys message that form whole keys: an extended key is
// 0 and its scan code, and a 0 without one is dropped.
std::vector<std::uint8_t> attach_whole_keys(std::string_view payload);

}  // namespace platform
