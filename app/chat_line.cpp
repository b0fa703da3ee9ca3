#include "app/chat_line.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/alias_text.hpp"
#include "app/chat_commands.hpp"
#include "app/chat_line_shape.hpp"
#include "app/chat_rules.hpp"
#include "app/message_files.hpp"
#include "app/records.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/caller_keys.hpp"
#include "runtime/counted_string.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {

ChatLineState& live = app_records().chat_line;

std::string own_place() { return shown_place(caller_info.user_location, !caller_is_remote(caller_info), "Local User"); }

// The prompt's first row, before its line end: the name, ", " and the
// place when there is one, "." and " [Type Message, ENTER to abort] ".
std::size_t prompt_header_length(std::size_t place) {
    return session_state.alias.size() + (place == 0 ? 0 : 2 + place) + 1 + 2 + 28 + 2;
}

bool ansi() { return caller_info.ansi_enabled; }

void settle_bell() {
    if (std::exchange(live.bell_owed, false)) door_beep();
}

// A character in column 80 of the last row scrolls the console at once, while
// a terminal of the xterm kind waits in column 80 for the next character: a
// blank and a backspace make it wrap too, and leave nothing to see.
void settle_wrap() {
    if (ansi() && !live.text.empty() && (chat_line_lead + live.text.size()) % chat_line_columns == 0) door_write(" \b");
}

void open_line() {
    live.open = live.on_screen = true;
    live.text.clear();
    const std::string place = own_place();
    live.shape = {door_where_x(), prompt_header_length(place.size()), 0};
    write_chat_prompt("", true);
}

// `:waves` is an action line where actions are on, as MUDs take it.
std::optional<std::string> typed_action(std::string_view text) {
    if (!door_config.options.emotes || text.size() < 2 || text.front() != ':') return std::nullopt;
    if (blank_alias(text.substr(1))) return std::nullopt;
    return action_line(session_state.alias, text.substr(1));
}

void close_line() {
    settle_bell();
    door_writeln("");
    live.open = false;
    if (live.text.empty()) return;
    const std::optional<std::string> action = typed_action(live.text);
    if (post_public_line(String255(action ? *action : live.text))) {
        if (action) show_action_line(String255(*action).str());
        live.text.clear();
        return;
    }
    // Refused by the flood limit: the line stays, to be sent again.
    live.open = true;
    live.on_screen = false;
    live_line_put_back();
}

void erase_last() {
    if (live.text.empty()) return;
    const std::size_t column = (chat_line_lead + live.text.size()) % chat_line_columns;
    live.text.pop_back();
    live.shape.text = live.text.size();
    // The last character stands in column 80 of the row above: a backspace
    // cannot reach it there.
    if (column == 0 && ansi()) {
        door_goto_xy(chat_line_columns, static_cast<std::int16_t>(door_where_y() - 1));
        door_write("\x1b[K");
    } else {
        door_write("\b \b");
    }
}

}  // namespace

void write_chat_prompt(std::string_view shown_text, bool settled) {
    write_name_and_place(session_state.alias, own_place(), ".", RunEnd::none);
    write_runs({
        {color::white, " ["},
        {color::light_cyan, "Type Message, ENTER to abort"},
        {color::white, "] "},
    });
    if (settled && ansi() && door_where_x() == 1) door_write(" \b");
    write_runs({
        {same_colour, "", line_end},
        {color::yellow, "\xC0> "},
        {color::white, shown_text},
    });
}

void live_line_reset() { live = {}; }

bool live_line_open() { return live.open; }

void live_line_key(std::uint8_t key) {
    if (!live.open) open_line();
    if (key == '\r') return close_line();
    if (key == '\b' || key == 0x7F) {
        settle_bell();
        return erase_last();
    }
    if (live.text.size() >= String255::capacity) {
        live.bell_owed = door_key_waiting();
        if (!live.bell_owed) door_beep();
        return;
    }
    settle_bell();
    live.text.push_back(static_cast<char>(key));
    live.shape.text = live.text.size();
    const char shown = static_cast<char>(caller_key_shown(key));
    door_write(std::string_view(&shown, 1));
    settle_wrap();
}

void live_line_take_off() {
    if (!live.open || !live.on_screen) return;
    live.on_screen = false;
    if (ansi())
        door_write(chat_line_erase(live.shape));
    else
        door_writeln("");
}

void live_line_put_back() {
    if (!live.open || live.on_screen) return;
    live.on_screen = true;
    live.shape.start_column = door_where_x();
    write_chat_prompt(chat_line_shown(live.text), true);
    settle_wrap();
}

}  // namespace app
