// The node prompt, the recipient screen and the two confirmations. The
// presence file is read where it is tested, so a recipient who leaves at
// that moment reads as not on-line instead of failing the reader.
#include "app/private_kick.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "app/chat_log.hpp"
#include "app/foreign_text.hpp"
#include "app/live_callers.hpp"
#include "app/message_files.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"

namespace app {

using namespace runtime;

namespace {
// Tells ask_node which dialog it runs: it decides whether an alias may be typed, whether the own
// node is refused and which screen follows.
enum class Purpose { private_message, kick };

// The last run has no text: it only switches to white, so the prompt stays yellow and the answer
// does not.
constexpr Run node_prompt[] = {
    blank_line,
    blank_line,
    {color::yellow, "Enter Node Number Recipient (ie. 1, 2 ... etc ) : "},
    {color::white, ""},  // the node as typed
};
constexpr Run no_node_typed[] = {
    {color::light_red, "Message Aborted!"},
    {color::white, ""},
};
constexpr Run not_online[] = {
    {color::light_red, "User not currently using Gabblery ... Returning to Chat Mode ...", line_end},
};
// A DialogEnd is a span over arrays such as this one. They have static storage, so the span is
// still valid after the dialog that returned it has ended; a local array would not do.
constexpr Run returning[] = {{color::white, "Returning to Chat Mode ... ", line_end}};
constexpr Run details_question[] = {{color::yellow, "Are the above recipient details correct ? (y/N) "}};
// Ends with a line end, unlike details_question, so the Yes or No lands on its own line below the
// warning.
constexpr Run kick_question[] = {
    {color::yellow, "Are the above recipient details correct ? (y/N) ", line_end},
    {same_colour, "Confirming the above will kick the user off gabblery!", line_end},
};
constexpr Run message_prompt[] = {{color::white, "Message > "}};
// Goes before the typed text, which keeps what is left of a message's 255.
constexpr std::string_view private_prefix = "PRIVATE : ";
constexpr Run message_sent[] = {{color::yellow, "Message Sent ... ", line_end}};
constexpr Run message_aborted_returning[] = {
    {color::light_red, "Message Aborted!", line_end},
    blank_line,
    {color::white, "Returning to Chat Mode ... ", line_end},
};
constexpr Run kicking[] = {{color::yellow, "Kicking Off User ... ", line_end}};

constexpr Run node_or_alias_prompt[] = {
    blank_line,
    blank_line,
    {color::yellow, "Enter Node Number or Alias of Recipient : "},
    {color::white, ""},  // as typed
};
constexpr Run not_yourself[] = {
    {color::light_red, "You cannot kick yourself off ... Returning to Chat Mode ...", line_end},
};
constexpr Run several_aliases[] = {
    {color::light_red, "Several users' aliases begin so, type more of one ... Returning to Chat Mode ...", line_end},
};

// The recipient `typed` names, a node number or (where aliases are taken)
// an alias or the only alias that begins with it; said why when none.
std::optional<LiveCaller> recipient_named(std::string_view typed, bool by_alias) {
    // Digits alone are taken as a node even where aliases are accepted, so an alias made only of
    // digits cannot be reached by its name.
    if (is_node_text(typed)) {
        // The file is looked up by the whole text as typed, but the number comes from its first
        // nine digits: 999999999 still fits an int, so std::stoi cannot throw for range.
        // "123456789012" would give 123456789; ask_node does not use that number for a typed node,
        // as it passes the typed text on.
        if (std::optional<PresenceRecord> r = presence_read(presence_file_name(typed)))
            return LiveCaller{std::stoi(std::string(typed.substr(0, 9))), *r};
    } else if (by_alias) {
        const AliasMatch m = match_alias(live_callers(), typed);
        // Tested before m.caller, so that an unclear alias gets its own advice to type more, not
        // the claim that nobody is on-line.
        if (m.ambiguous) {
            write_runs(several_aliases);
            door_beep();
            return std::nullopt;
        }
        if (m.caller) return m.caller;
    }
    // Reached when the node's presence file gives no record, when the alias matches nobody, and
    // when text other than digits is typed where aliases are not taken.
    write_runs(not_online);
    door_beep();
    return std::nullopt;
}

DialogEnd ask_node(Purpose purpose) {
    // A kick takes a node number only, whatever the option says.
    const bool by_alias = purpose == Purpose::private_message && door_config.options.private_by_name;
    write_runs(by_alias ? std::span<const Run>(node_or_alias_prompt) : std::span<const Run>(node_prompt));
    String255 typed;
    door_read_line(typed);
    if (typed.empty()) {
        write_runs(no_node_typed);
        return {};
    }
    // Only these digits name the own node's presence file.
    if (purpose == Purpose::kick && typed.str() == std::to_string(caller_info.node_number)) {
        write_runs(not_yourself);
        door_beep();
        return {};
    }
    // The record found here is handed on, so the recipient screen and the log line describe the
    // same caller even if the presence file changes while the question waits.
    const std::optional<LiveCaller> recipient = recipient_named(typed, by_alias);
    // recipient_named has already shown the reason and beeped.
    if (!recipient) return {};
    // A node typed keeps its spelling; one found by alias is written plainly.
    const std::string node_text = is_node_text(typed) ? typed.str() : std::to_string(recipient->node);
    if (purpose == Purpose::private_message) return send_private_message(node_text, recipient->record);
    return kick_user(node_text, recipient->record);
}

void recipient_screen(std::string_view title, std::size_t rule_width, std::string_view node_text,
                      const PresenceRecord& r) {
    // The alias comes from another node's file, so its control bytes are made harmless before they
    // reach this caller's screen; shown_place does the same for the location. Both strings are
    // kept in locals because a Run only views its text.
    const std::string alias = neutralise_controls(r.alias);
    // Empty for a remote caller without a location; the name line then reads "Bob. " with no
    // comma.
    const std::string place = shown_place(r, "Local User");
    door_clear_screen();
    write_runs({
        {color::yellow, title, line_end},
        {color::yellow, rule(rule_width), line_end},
        blank_line,
        {color::white, "Node # "},
        {color::yellow, node_text, line_end},
        {color::white, "Recipient : "},
    });
    write_name_and_place(alias, place, ". ", line_end);
    write_runs({blank_line});
}

// Takes a single key and does not ask again: whatever is not Y or y counts as No, so a stray key
// can never confirm.
bool confirmed() {
    const std::uint8_t k = door_read_key();
    const bool yes = k == 'Y' || k == 'y';
    door_writeln(yes ? "Yes" : "No");
    door_writeln("");
    return yes;
}
}  // namespace

bool is_node_text(std::string_view text) {
    // Refused first because the loop below would let an empty text through. Callers put the
    // accepted text into file names and into std::stoi, so signs, blanks, dots and separators must
    // all fail here.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

DialogEnd ask_private_recipient() { return ask_node(Purpose::private_message); }
DialogEnd ask_kick_target() { return ask_node(Purpose::kick); }

DialogEnd send_private_message(std::string_view node_text, const PresenceRecord& recipient) {
    recipient_screen("Send Private Message : ", 23, node_text, recipient);
    write_runs(details_question);
    if (!confirmed()) return returning;
    write_runs(message_prompt);
    String255 text;
    // The limit leaves room for the prefix: 255 less the 10 characters of "PRIVATE : " is 245, so
    // the joined text is never cut.
    door_read_line(text, String255::capacity - private_prefix.size());
    // The order matters: deliver_message runs only for text that is neither empty nor the kick
    // marker, and the marker is compared with the bare text, before the prefix is added. A failed
    // delivery ends in the same aborted lines, with no log entry.
    if (!text.empty() && text.str() != kick_order_marker &&
        deliver_message(node_text, session_state.alias, sender_origin(),
                        String255(std::string(private_prefix) + text.str()))) {
        // Logged only once delivered. The message text is not passed, so the entry can tell who
        // wrote to whom but not what.
        chat_log_write(chat_log_private_line(caller_info.node_number, session_state.alias, node_text, recipient.alias));
        return message_sent;
    }
    return message_aborted_returning;
}

DialogEnd kick_user(std::string_view node_text, const PresenceRecord& recipient) {
    recipient_screen("Kick User Off Gabblery : ", 24, node_text, recipient);
    write_runs(kick_question);
    // Nothing has been sent or logged by this point, so a No leaves the recipient untouched.
    if (!confirmed()) return returning;
    door_set_color(color::white, color::black);
    deliver_kick_order(node_text);
    chat_log_write(chat_log_kick_line(caller_info.node_number, session_state.alias, node_text, recipient.alias));
    return kicking;
}

}  // namespace app
