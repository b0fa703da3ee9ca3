/*
 * Draws a chat line as a name row and a text row, or an action as a single row. show_message takes
 * the live line off first, judges mention and colour from the message as it came, and writes only
 * neutralised copies to the screen. The matching and colour rules keep no state.
 */
#include "app/message_draw.hpp"

#include <array>
#include <string>

#include "app/chat_line.hpp"
#include "app/foreign_text.hpp"
#include "app/message_files.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {

// Bright colours that read on black, without white (the text's) and light
// red (a mention's).
constexpr std::array<std::int16_t, 7> sender_palette = {
    color::yellow,     color::light_green, color::light_cyan, color::light_magenta,
    color::light_blue, color::cyan,        color::green,
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes from 0x80 up count as part of a word, so an accented letter right beside an alias stops
// the match.
bool word_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 0x80;
}

// Reads alias.size() bytes from `at`, which the loop bound in names_alias keeps inside the text.
bool same_at(std::string_view text, std::size_t at, std::string_view alias) {
    for (std::size_t i = 0; i < alias.size(); ++i)
        if (lower(text[at + i]) != lower(alias[i])) return false;
    return true;
}

}  // namespace

bool names_alias(std::string_view text, std::string_view alias) {
    if (alias.empty() || alias.size() > text.size()) return false;
    // A hit inside a longer word does not end the search: for Al in "Also Al", offset 0 fails on
    // the s and offset 5 matches.
    for (std::size_t at = 0; at + alias.size() <= text.size(); ++at) {
        if (!same_at(text, at, alias)) continue;
        const std::size_t end = at + alias.size();
        // An alias that begins or ends with a non-word byte is bounded by it.
        const bool left = at == 0 || !word_byte(text[at - 1]) || !word_byte(alias.front());
        const bool right = end == text.size() || !word_byte(text[end]) || !word_byte(alias.back());
        if (left && right) return true;
    }
    return false;
}

std::int16_t sender_colour(std::string_view sender) {
    // FNV-1a: fixed here, so that copies of every build agree.
    std::uint32_t h = 2166136261u;
    for (char c : sender) {
        h ^= static_cast<unsigned char>(lower(c));
        h *= 16777619u;
    }
    // The palette's order and size are part of the result: changing either gives senders other
    // colours than copies without the change show. An empty sender leaves h at its start, and
    // 2166136261 % 7 = 2 gives light cyan.
    return sender_palette[h % sender_palette.size()];
}

std::int16_t mention_colour() { return color::light_red; }

void show_message(const ChatMessage& m) {
    live_line_take_off();
    const std::string sender = neutralise_controls(m.sender);
    const std::string origin = neutralise_controls(m.origin);
    const std::string text = neutralise_controls(m.text);
    const DoorOptions& o = door_config.options;
    const bool automated = m.sender.str() == automated_sender;
    const bool mention = o.mentions && !automated && names_alias(m.text, session_state.alias);
    const std::int16_t name_colour = o.sender_colours && !automated ? sender_colour(m.sender) : color::yellow;
    if (mention) door_beep();
    write_name_and_place(sender, origin, ".", line_end, name_colour);
    write_runs({
        {color::yellow, "\xC0 "},
        {mention ? mention_colour() : color::white, text, line_end},
    });
}

// Writes the line as given; present_message neutralises it before the call.
void show_action_line(const std::string& line) {
    live_line_take_off();
    write_runs({{color::light_magenta, line, line_end}});
}

}  // namespace app
