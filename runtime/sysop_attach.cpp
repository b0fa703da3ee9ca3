/*
 * Lets a sysop on another terminal find a running door and take up its console. In the door,
 * sysop_attach_start serves a socket and hands over door_hello, which describes the door from the
 * activity and caller name kept in runtime_records(). In the command, attach_command collects
 * doors through list_doors, which reads a hello from the sockets it can reach, then prints them or
 * picks one for attach_to. That opens a fresh connection, reads the hello again and runs the
 * viewer until it ends.
 */
#include "runtime/sysop_attach.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "platform/attach_server.hpp"
#include "platform/attach_socket.hpp"
#include "platform/attach_viewer.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/host_report.hpp"
#include "platform/process.hpp"
#include "platform/standard_output.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/records.hpp"

namespace runtime {

namespace {
// What `gabblery attach` tells its user, on its standard output.
void say(std::string_view text) { platform::write_standard_output(text); }

// `text` filled out with blanks to `width` bytes (longer stays whole).
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// One row of the list of doors: node, process, caller, what it is doing.
std::string listing_row(std::string_view node, std::string_view pid, std::string_view caller, std::string_view doing) {
    // The header row goes through here too, so its titles and the values share the same widths.
    return padded(node, 5) + " " + padded(pid, 8) + " " + padded(caller, 26) + " " + std::string(doing) + "\n";
}
}  // namespace

namespace {
std::string& activity = runtime_records().sysop_attach.activity;
std::string& caller_shown = runtime_records().sysop_attach.caller_shown;

// Handed to attach_serve as a callback, so it reads the state as it is when called, not as it was
// when serving began.
platform::AttachHello door_hello() {
    platform::AttachHello h;
    h.node = caller_info.node_number;
    // Names are held in CP437 and the hello carries UTF-8, so one byte may become several: 0x82 is
    // U+00E9, two bytes.
    for (char c : caller_shown.empty() ? caller_info.user_name.str() : caller_shown)
        platform::append_utf8(h.caller, platform::cp437_to_unicode(static_cast<std::uint8_t>(c)));
    // Chat hides the activity without overwriting it, so the earlier text shows again once chat
    // ends.
    h.doing = runtime_state.sysop_chat_active ? std::string("sysop chat") : activity;
    if (platform::console().terminal_taken) h.doing += " (headless: console in use)";
    return h;
}

// A door's hello may be slow while its sysop is in a local shell.
constexpr int hello_wait_ms = 2000;

struct Door {
    std::string path;
    std::optional<platform::AttachHello> hello;  // nothing: it did not answer
    long pid = 0;
    // Points into the list kept by places(), which is filled once and stays in runtime_records(),
    // so the pointer outlives list_doors.
    const platform::AttachPlace* place = nullptr;
};

// Negative like -1, so that `fd < 0` covers both, but distinct, so that attach_to does not add
// "has gone" to a line already said.
constexpr int left_alone = -2;

// A connection to a door's socket, when a process that attach trusts
// listens on it; -1 without one, and left_alone for another user's
// process, said so.
int connect_trusted(const std::string& path, const platform::AttachPlace& place) {
    const int fd = platform::attach_connect(path);
    if (fd < 0) return -1;
    // The peer is checked before anything is read from the connection. A user that cannot be
    // determined counts as a stranger.
    const std::optional<unsigned> peer = platform::attach_peer_uid(fd);
    if (peer && platform::attach_peer_trusted(place, *peer)) return fd;
    platform::attach_disconnect(fd);
    if (peer)
        say("Left alone: " + path + " is served by user " + std::to_string(*peer) + ".\n");
    else
        say("Left alone: " + path + " is served by an unknown user.\n");
    return left_alone;
}

// The places, with a line for each refused one.
const std::vector<platform::AttachPlace>& places() {
    std::optional<std::vector<platform::AttachPlace>>& all = runtime_records().sysop_attach.places;
    // Filled on the first call only, so the refusal lines appear once although attach_command
    // comes here again after list_doors.
    if (!all) {
        all = platform::attach_places();
        for (const platform::AttachPlace& place : *all)
            if (!place.refused.empty()) say("Refused runtime directory: " + place.refused + ".\n");
    }
    return *all;
}

std::vector<Door> list_doors() {
    std::vector<Door> doors;
    std::vector<std::pair<std::string, const platform::AttachPlace*>> sockets;
    for (const platform::AttachPlace& place : places()) {
        if (!place.refused.empty()) continue;
        for (std::string& path : platform::attach_live_sockets(place.dir))
            sockets.emplace_back(std::move(path), &place);
    }
    for (const auto& [path, place] : sockets) {
        Door d{path, std::nullopt, 0, place};
        // The process comes from the part after the last slash; a name that gives none leaves 0.
        d.pid = platform::attach_socket_pid(path.substr(path.rfind('/') + 1)).value_or(0);
        const int fd = connect_trusted(path, *place);
        if (fd < 0) continue;
        std::string buffer;
        const auto m = platform::attach_receive(fd, buffer, hello_wait_ms);
        platform::attach_disconnect(fd);
        // A door that refuses is left out of the list. One that stays silent, or whose hello
        // cannot be decoded, is kept without a hello: it prints as "not answering" and can be
        // picked by process but not by node.
        if (m && m->type == platform::attach_msg::refused) continue;
        if (m && m->type == platform::attach_msg::hello) d.hello = platform::attach_hello_decode(m->payload);
        doors.push_back(std::move(d));
    }
    return doors;
}

void print_doors(const std::vector<Door>& doors) {
    say(listing_row("Node", "Process", "Caller", "Doing"));
    for (const Door& d : doors) {
        if (d.hello)
            say(listing_row(std::to_string(d.hello->node), std::to_string(d.pid), d.hello->caller, d.hello->doing));
        else
            say(listing_row("?", std::to_string(d.pid), "?", "not answering"));
    }
}

// Takes a whole word as a number from 0 up. "12x" fails because parsing stops before the end, "-1"
// by its sign, and an empty or too large word by the error code. `value` may have changed even
// when the result is false.
bool number(const char* text, long& value) {
    const std::string_view s(text);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && value >= 0;
}

int usage() {
    platform::write_standard_error("Usage: gabblery attach [NODE | --pid PID]\n");
    // 2 marks a wrongly typed command; an attach that fails returns 1.
    return 2;
}

int attach_to(const Door& door) {
    // The listing closed its own connection, so the door may have ended since, and whoever listens
    // now is checked anew.
    const int fd = connect_trusted(door.path, *door.place);
    if (fd < 0) {
        if (fd != left_alone) say("The door of process " + std::to_string(door.pid) + " has gone.\n");
        return 1;
    }
    // Outlives the hello: what attach_receive leaves in it goes on to attach_view as the start of
    // the viewer's input.
    std::string buffer;
    const auto m = platform::attach_receive(fd, buffer, hello_wait_ms);
    if (!m || m->type != platform::attach_msg::hello) {
        if (m && m->type == platform::attach_msg::refused)
            say("The door of process " + std::to_string(door.pid) +
                " refused: " + platform::attach_printable(m->payload) + ".\n");
        else
            say("The door of process " + std::to_string(door.pid) + " does not answer.\n");
        platform::attach_disconnect(fd);
        return 1;
    }
    const auto hello = platform::attach_hello_decode(m->payload);
    // A hello that cannot be decoded does not stop the attach; the node is then shown as 0.
    const int node = hello ? hello->node : 0;
    const std::string hint = "Attached to node " + std::to_string(node) + " (process " + std::to_string(door.pid) +
                             "). Ctrl-] detaches.";
    say(hint + "\n");
    // Ctrl-C is a key for the door; only the window's own endings end this.
    platform::install_signal_handlers();
    platform::set_break_check(false);
    const platform::AttachEnd end = platform::attach_view(fd, std::move(buffer), hint);
    platform::attach_disconnect(fd);
    switch (end) {
    case platform::AttachEnd::detached:
        say("Detached from node " + std::to_string(node) + "; the door goes on.\n");
        return 0;
    case platform::AttachEnd::door_ended: say("The door on node " + std::to_string(node) + " has ended.\n"); return 0;
    // Nothing is said here, as the terminal that would show it is gone.
    case platform::AttachEnd::terminal_gone: return 0;
    case platform::AttachEnd::no_terminal:
        platform::write_standard_error("gabblery attach needs a terminal.\n");
        return 1;
    }
    return 0;
}
}  // namespace

void sysop_attach_start() {
    std::string refused;
    // A failure that gives no reason passes silently.
    if (!platform::attach_serve(door_hello, &refused) && !refused.empty()) {
        // The door goes on; the sysop who cannot attach finds out why here.
        // This is before the drop file is read: the node is not known yet
        // (0), and standard input and output may be the caller's line.
        const int not_on[] = {0, 1};
        platform::report_to_host("gabblery attach cannot reach this door: " + refused, 0, not_on);
    }
}
void sysop_attach_stop() { platform::attach_stop(); }

// A reference to the pointer in runtime_records(), so setting the hook here sets it in the record.
void (*&activity_change_hook)(std::string_view what) = runtime_records().hooks.activity_change;

void door_set_activity(std::string_view what) {
    // Setting the same text again does not call the hook. On a real change the text is stored
    // first, so door_activity() already gives the new one inside the hook.
    if (activity == what) return;
    activity = what;
    if (activity_change_hook) activity_change_hook(what);
}
std::string door_activity() { return activity; }
void door_set_caller_shown(std::string_view name) { caller_shown = name; }

int attach_command(int argc, char** args) {
    if (argc == 0) {
        const std::vector<Door> doors = list_doors();
        // With a refused directory the "No door" line is dropped, since places() has already told
        // why the list may be empty. Listing returns 0 either way.
        const bool any_refused = std::any_of(places().begin(), places().end(),
                                             [](const platform::AttachPlace& p) { return !p.refused.empty(); });
        if (!doors.empty())
            print_doors(doors);
        else if (!any_refused)
            say("No door can be attached.\n");
        return 0;
    }
    long wanted = 0;
    const bool by_pid = argc == 2 && std::string_view(args[0]) == "--pid";
    // The count is tested first, so args is indexed only when the word is there. A lone "--pid" is
    // taken as a node, fails as a number and ends in the usage line.
    if ((argc != 1 && !by_pid) || !number(args[by_pid ? 1 : 0], wanted)) return usage();
    std::vector<Door> found;
    // The list lives until the loop ends, so matching doors can be moved out of it.
    for (Door& d : list_doors())
        if (by_pid ? d.pid == wanted : (d.hello && d.hello->node == wanted)) found.push_back(std::move(d));
    if (found.empty()) {
        if (by_pid)
            say("No door of process " + std::to_string(wanted) + " can be attached.\n");
        else
            say("No door on node " + std::to_string(wanted) + " can be attached.\n");
        return 1;
    }
    // A node number need not be unique among running doors; rather than guess, the matches are
    // printed with the process numbers that --pid takes.
    if (found.size() > 1) {
        say("Several doors run as node " + std::to_string(wanted) + "; attach to one with --pid:\n");
        print_doors(found);
        return 1;
    }
    return attach_to(found.front());
}

}  // namespace runtime
