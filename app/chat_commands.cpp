/*
 * Carries out the chat menu's optional entries and stands between the chat and the message files
 * in both directions. Going out, a line must pass the flood window before post_to_all_nodes gets
 * it; coming in, a message is held against the ignore list, noted for the reply, then drawn. The
 * two directions meet in session_state: present_message records the last private sender, which
 * reply looks up, and ignore_entry edits the list that present_message consults.
 */
#include "app/chat_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/chat_line.hpp"
#include "app/foreign_text.hpp"
#include "app/live_callers.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/file_ops.hpp"

namespace app {

using namespace runtime;

namespace {
const DoorOptions& options() { return door_config.options; }

// Where private messages begin, as private_kick writes them.
constexpr std::string_view private_prefix = "PRIVATE : ";

// The file's presence under this name is the whole signal: mark_moderator makes it for the
// caller's own node, and ignore_entry looks for it under the node of the user to be ignored.
std::string moderator_mark(int node) { return node_hidden_prefix(std::to_string(node)) + "kicks"; }

void say(std::int16_t colour, const std::string& text) { write_runs({{colour, text, line_end}}); }

void write_entry(std::string_view key, std::string_view rest) {
    write_runs({{color::white, " ["}, {color::yellow, key}, {color::white, "]"}, {color::yellow, rest}});
}

void enter_action() {
    door_writeln("");
    write_runs({{color::white, "Action > "}});
    // An action line with no text gives the fixed start, whose length comes off the read limit so
    // that the joined line still fits a String255: a start of 8 characters leaves 247 of 255 to
    // type.
    const std::string start = action_line(session_state.alias, "");
    String255 typed;
    door_read_line(typed, String255::capacity - start.size());
    if (typed.empty() || blank_alias(typed)) {
        door_writeln("");
        return;
    }
    const std::string line = start + typed.str();
    if (post_public_line(line)) say(color::light_magenta, line);
}

DialogEnd reply() {
    const std::string& to = session_state.last_private_sender;
    if (to.empty()) {
        door_writeln("");
        say(color::light_red, "Nobody has sent you a private message ... Returning to Chat Mode ...");
        // An empty result makes the menu end the line instead of redrawing the chat screen, which
        // would wipe the words just written.
        return {};
    }
    // The sender is looked up afresh by alias, not by a remembered node, so the reply follows a
    // caller who has come back on another node.
    for (const LiveCaller& c : live_callers())
        if (same_alias(c.record.alias, to)) return send_private_message(std::to_string(c.node), c.record);
    say(color::light_red, neutralise_controls(to) + " is not using Gabblery now ... Returning to Chat Mode ...");
    return {};
}

void ignore_entry() {
    door_writeln("");
    write_runs({{color::yellow, "Ignore (or stop ignoring) which user ? "}, {color::white, ""}});
    String255 typed;
    door_read_line(typed);
    if (blank_alias(typed)) {
        door_writeln("");
        return;
    }
    // Ignored aliases are tried before the live callers, so that a user who has since left can
    // still be taken off the list. The whole alias is needed here, letter case aside.
    for (const IgnoreList::Entry& e : session_state.ignored.entries) {
        if (!same_alias(e.alias, typed)) continue;
        // Copied first, because e refers into the list that remove changes; for the same reason
        // the loop is left right after.
        const std::string alias = e.alias;
        const int hidden = session_state.ignored.remove(alias).value_or(0);
        say(color::yellow, "No longer ignoring " + neutralise_controls(alias) + " (" + std::to_string(hidden) +
                               (hidden == 1 ? " line" : " lines") + " not shown).");
        return;
    }
    if (same_alias(typed, system_sender)) {
        say(color::light_red, std::string(system_sender) + " cannot be ignored.");
        return;
    }
    const AliasMatch m = match_alias(live_callers(), typed);
    if (!m.caller) {
        say(color::light_red,
            m.ambiguous ? "Several users' aliases begin so, type more of one." : "No such user is using Gabblery.");
        return;
    }
    const std::string alias = neutralise_controls(m.caller->record.alias);
    if (door_file_there_exactly(moderator_mark(m.caller->node))) {
        say(color::light_red, alias + " is a System Operator and cannot be ignored.");
        return;
    }
    // The list gets the alias as recorded, not the neutralised copy used for display, since
    // present_message tests it against the sender as it arrives.
    session_state.ignored.add(m.caller->record.alias);
    say(color::yellow, "Ignoring " + alias + " for the rest of this session.");
}
}  // namespace

void write_option_entries() {
    const bool any = options().emotes || options().private_by_name || options().ignore;
    if (!any) return;
    const char* comma = "";
    auto entry = [&comma](std::string_view key, std::string_view rest) {
        write_runs({{color::white, comma}});
        write_entry(key, rest);
        comma = ", ";
    };
    if (options().emotes) entry("E", "mote (action)");
    if (options().private_by_name) entry("R", "eply to Private Msg");
    if (options().ignore) entry("I", "gnore user");
    door_writeln("");
}

void write_option_help() {
    auto row = [](std::string_view text) { write_runs({{color::white, text, line_end}}); };
    if (options().emotes) row(" [E]mote                 - An action line: \"* ALIAS waves\".");
    if (options().private_by_name) {
        row(" [S]end Private Messages - also to an alias, or the start of one.");
        row(" [R]eply                 - Answer the last private message.");
    }
    if (options().ignore) row(" [I]gnore                - Hide a user's lines, or show them again.");
    if (!options().rooms.empty()) row(" [C]hange Conference     - Move to another room.");
}

// False leaves the key to the switch in chat_command_menu. Only R fills back; the other entries
// leave it as it was.
bool option_entry(std::uint8_t key, DialogEnd& back) {
    switch (key) {
    case 'E':
        if (!options().emotes) return false;
        enter_action();
        return true;
    case 'R':
        if (!options().private_by_name) return false;
        back = reply();
        return true;
    case 'I':
        if (!options().ignore) return false;
        ignore_entry();
        return true;
    default: return false;
    }
}

bool post_public_line(std::string_view text) {
    // The window lives in the session, so typed lines and action lines count against the same
    // limit.
    FloodWindow& f = session_state.flood;
    f.lines = options().flood_lines;
    f.seconds = options().flood_seconds;
    if (!f.admit(door_monotonic_ms())) {
        say(color::light_red, "Slow down! At most " + std::to_string(f.lines) + " lines in " +
                                  std::to_string(f.seconds) + " seconds: that line was not sent.");
        // The live editor relies on this result: on false it keeps the typed text and puts the
        // line back.
        return false;
    }
    post_to_all_nodes(text);
    return true;
}

void present_message(const ChatMessage& m) {
    // Tested before anything is noted, so a private message from an ignored user does not become
    // the target of the next reply.
    if (options().ignore && session_state.ignored.hides(m.sender, m.text)) return;
    const std::string_view text = m.text;
    if (text.starts_with(private_prefix) && !same_alias(m.sender, system_sender))
        session_state.last_private_sender = m.sender.str();
    if (options().emotes) {
        if (const auto action = action_of(m.sender, m.text)) {
            // This branch draws by itself, so the line being typed must go first; chat_mode puts
            // it back after the scan.
            live_line_take_off();
            say(color::light_magenta, neutralise_controls(action_line(m.sender, *action)));
            return;
        }
    }
    show_message(m);
}

// alias_selection calls this after each choice of alias, so the same mark can be made more than
// once in a session.
void mark_moderator() {
    if (options().ignore && caller_may_kick()) door_file_mark(moderator_mark(caller_info.node_number));
}

}  // namespace app
