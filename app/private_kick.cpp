// The node prompt, the recipient screen and the two confirmations. The
// presence file is read where it is tested, so a recipient who leaves at
// that moment reads as not on-line instead of failing the reader.
#include "app/private_kick.hpp"

#include <optional>
#include <string>

#include "app/foreign_text.hpp"
#include "app/message_files.hpp"
#include "app/screen_parts.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace {
enum class Purpose { private_message, kick };

void ask_node(Purpose purpose) {
    door_writeln("");
    door_writeln("");
    door_set_color(color::yellow, color::black);
    door_write("Enter Node Number Recipient (ie. 1, 2 ... etc ) : ");
    door_set_color(color::white, color::black);
    String255 node_text;
    door_read_line(node_text);
    if (node_text.empty()) {
        door_set_color(color::light_red, color::black);
        door_write("Message Aborted!");
        door_set_color(color::white, color::black);
        return;
    }
    const std::optional<PresenceRecord> recipient =
        is_node_text(node_text) ? presence_read(presence_file_name(std::string_view(node_text))) : std::nullopt;
    if (!recipient) {
        door_set_color(color::light_red, color::black);
        door_writeln("User not currently using Gabblery ... Returning to Chat Mode ...");
        door_beep();
        return;
    }
    if (purpose == Purpose::private_message)
        send_private_message(node_text, *recipient);
    else
        kick_user(node_text, *recipient);
}

void recipient_screen(std::string_view title, std::size_t rule_width, std::string_view node_text,
                      const PresenceRecord& r) {
    door_clear_screen();
    door_set_color(color::yellow, color::black);
    door_writeln(title);
    door_set_color(color::yellow, color::black);
    door_writeln(rule(rule_width));
    door_writeln("");
    door_set_color(color::white, color::black);
    door_write("Node # ");
    door_set_color(color::yellow, color::black);
    door_writeln(node_text);
    door_set_color(color::white, color::black);
    door_write("Recipient : ");
    door_set_color(color::yellow, color::black);
    door_write(neutralise_controls(r.alias));
    door_set_color(color::white, color::black);
    door_write(", ");
    door_set_color(color::yellow, color::black);
    door_write(r.location.empty() ? std::string("Local User") : neutralise_controls(r.location));
    door_set_color(color::white, color::black);
    door_writeln(". ");
    door_writeln("");
}

bool confirmed() {
    const std::uint8_t k = door_read_key();
    if (k == 'Y' || k == 'y') {
        door_writeln("Yes");
        door_writeln("");
        return true;
    }
    door_writeln("No");
    door_writeln("");
    door_set_color(color::white, color::black);
    door_writeln("Returning to Chat Mode ... ");
    return false;
}
}  // namespace

bool is_node_text(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void ask_private_recipient() { ask_node(Purpose::private_message); }
void ask_kick_target() { ask_node(Purpose::kick); }

void send_private_message(std::string_view node_text, const PresenceRecord& recipient) {
    recipient_screen("Send Private Message : ", 23, node_text, recipient);
    door_set_color(color::yellow, color::black);
    door_write("Are the above recipient details correct ? (y/N) ");
    if (!confirmed()) return;
    door_set_color(color::white, color::black);
    door_write("Message > ");
    String255 text;
    door_read_line(text);
    if (!text.empty() && text.str() != kick_order_marker &&
        deliver_message(node_text, session_state.alias, sender_origin(), String255("PRIVATE : " + text.str()))) {
        door_set_color(color::yellow, color::black);
        door_writeln("Message Sent ... ");
        return;
    }
    door_set_color(color::light_red, color::black);
    door_writeln("Message Aborted!");
    door_writeln("");
    door_set_color(color::white, color::black);
    door_writeln("Returning to Chat Mode ... ");
}

void kick_user(std::string_view node_text, const PresenceRecord& recipient) {
    recipient_screen("Kick User Off Gabblery : ", 24, node_text, recipient);
    door_set_color(color::yellow, color::black);
    door_writeln("Are the above recipient details correct ? (y/N) ");
    door_writeln("Confirming the above will kick the user off gabblery!");
    if (!confirmed()) return;
    door_set_color(color::white, color::black);
    deliver_kick_order(node_text);
    door_set_color(color::yellow, color::black);
    door_writeln("Kicking Off User ... ");
}
