// `gabblery post` and `gabblery who`. A node is live when its presence file
// is there and its door alive as a one-shot reader can tell (a door killed
// without its exit steps is a ghost and never counts). "In chat mode" and
// the idle minutes come from the node's doing file; a node whose copy keeps
// none counts as in chat mode for a post, since it may be.
#include "app/sysop_commands.hpp"

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/chat_log.hpp"
#include "app/foreign_text.hpp"
#include "app/message_files.hpp"
#include "app/node_directory.hpp"
#include "app/node_doing.hpp"
#include "app/presence.hpp"
#include "app/screen_parts.hpp"
#include "app/session.hpp"
#include "runtime/caller_charset.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_options.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/node_stamp.hpp"
#include "runtime/sysop_broadcast.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
// Text stays CP437 inside the commands and becomes UTF-8 here, just before it is printed or put
// into the table or the JSON.
std::string utf8_of(std::string_view cp437) {
    std::string out;
    append_caller_utf8(out, cp437);
    return out;
}

// Takes CP437, so text that is already UTF-8 must not come through here: it would be converted
// twice.
void print(std::FILE* to, std::string_view cp437) {
    const std::string text = utf8_of(cp437);
    std::fwrite(text.data(), 1, text.size(), to);
}

int usage(std::string_view text) {
    print(stderr, std::string(text) + "\n");
    return command_bad;
}

// A reason that already begins with byte FEh, CP437's small square, is kept as it stands; the
// others get it and a space in front, so that the mark never shows twice.
int bad(std::string_view reason) {
    print(stderr, (reason.starts_with("\xfe") ? "" : "\xfe ") + std::string(reason) + "\n");
    return command_bad;
}

// The shell's UTF-8 as the door's CP437: a character without a CP437
// form becomes "?".
std::string cp437_of(std::string_view utf8) {
    std::string out;
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    while (!rest.empty()) {
        const CallerUtf8 c = scan_caller_utf8(rest);
        switch (c.status) {
        case CallerUtf8::Status::single: out += static_cast<char>(rest.front()); break;
        case CallerUtf8::Status::character: out += static_cast<char>(c.key); break;
        default: out += '?'; break;
        }
        // At least one byte goes each time round, even when the scan reports none used, so the
        // loop ends; the cap keeps subspan within what is left.
        rest = rest.subspan(std::min(c.used == 0 ? std::size_t{1} : c.used, rest.size()));
    }
    return out;
}

// The cast matters where char is signed: a CP437 letter from 80h up would be negative there and
// pass for a control byte.
bool has_control(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// door.cfg's lines 6 to 8 into door_config, as the door reads them, and its
// option lines; the
// reason when they are unusable.
std::optional<std::string> read_configuration(const std::string& path) {
    TextFile f;
    if (const int e = text_open(f, path, LineEnds::any)) return "cannot open '" + path + "' (" + std::strerror(e) + ")";
    // A file with fewer than nine lines leaves the vector short, and door_lines_fault below judges
    // it like that.
    std::vector<std::string> lines;
    while (lines.size() < 9 && !text_eof(f)) lines.push_back(text_read_line(f));
    std::vector<std::string> option_lines;
    while (!text_eof(f) && !f.failed()) option_lines.push_back(text_read_line(f));
    text_close(f);
    // Tested before the lines are judged, so that a failed read is reported as such and not as a
    // fault in the configuration.
    if (f.error > 0) return "cannot read '" + path + "' (" + std::strerror(f.error) + ")";
    if (const std::optional<ConfigFault> fault = door_lines_fault(lines)) return config_fault_message(path, *fault);
    // Reached only with lines that passed the test above; a refused file leaves door_config as it
    // was.
    apply_door_lines(lines);
    const std::string dir = door_config.node_dir.str();
    door_config.options = parse_door_options(option_lines, 10).options;
    if (const int e = door_directory_test(presence_file_name(1)))
        return "cannot read the node directory '" + dir + "' (" + std::strerror(e) + ")";
    return std::nullopt;
}

struct LiveNode {
    int node = 0;
    PresenceRecord presence;
    // Empty when node_doing_read gives nothing: a post then goes to the node all the same, and
    // `who` shows its chat mode and idle time as unknown.
    std::optional<NodeDoing> doing;
};

// The live nodes, tested by `alive` (a door trusts its own lock test; a
// one-shot reader has its own).
std::vector<LiveNode> live_nodes(const NodeDirectoryLook& look, bool (*alive)(std::string_view)) {
    std::vector<LiveNode> live;
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        if (!alive(file.name)) continue;
        // The look may be older than this read, so a presence file that no longer yields a record
        // just drops its node from the list.
        const std::optional<PresenceRecord> r = presence_read(file.name);
        if (!r) continue;
        live.push_back({file.node, *r, node_doing_read(std::to_string(file.node))});
    }
    return live;
}

struct Recipients {
    std::vector<int> nodes;
    std::vector<int> unknown;  // of these, the ones whose door does not say what it is doing
};

// The live nodes in chat mode, counting those that cannot say; or node
// `only` alone, when it is live.
Recipients chat_recipients(const NodeDirectoryLook& look, bool (*alive)(std::string_view), int only = 0) {
    Recipients r;
    for (const LiveNode& n : live_nodes(look, alive)) {
        // A node chosen by number gets the post whether or not it is in chat mode, and it never
        // enters `unknown`, so post_command prints no note about it. Zero can mean "no choice"
        // because whole_number refuses it.
        if (only != 0) {
            if (n.node == only) r.nodes.push_back(n.node);
            continue;
        }
        // With node 1 in chat mode, node 2 elsewhere in its door and node 3 without a doing file,
        // `nodes` becomes 1 and 3 and `unknown` becomes 3.
        if (n.doing && !n.doing->in_chat()) continue;
        r.nodes.push_back(n.node);
        if (!n.doing) r.unknown.push_back(n.node);
    }
    return r;
}

// Runs inside a door, hence the door's own test for live nodes and its own node number in the log
// line. It neither opens nor closes the chat log, which post_command has to do for itself, and it
// logs the line even when no node is in chat mode.
void deliver_broadcast(std::string_view text) {
    const NodeDirectoryLook look;
    const Recipients r = chat_recipients(look, door_node_file_online);
    deliver_to_nodes(look, r.nodes, "Automated System", "Gabblery", text);
    chat_log_write(chat_log_notice_line(caller_info.node_number, text));
}

// Five digits at most keep n within 99999, so the sum cannot overflow. "12" goes 1, then 1 * 10 +
// 2 = 12; "0" is refused. After a refusal n may hold part of the number ("1x" leaves 1), so use it
// only on true.
bool whole_number(std::string_view s, int& n) {
    if (s.empty() || s.size() > 5) return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n > 0;
}

constexpr std::string_view post_usage = "usage: gabblery post [--node N] [--from NAME] TEXT door.cfg";
constexpr std::string_view who_usage = "usage: gabblery who [--json] door.cfg";
}  // namespace

int post_command(int argc, char** args) {
    int only_node = 0;
    std::string sender = "Automated System";
    int i = 0;
    // Options come in pairs before the text, and the first other word ends them; a repeated option
    // takes its last value. For `--node 2 Hello door.cfg` the loop stops at i = 2 with argc 4,
    // which leaves the two words wanted below.
    for (; i < argc; i += 2) {
        const std::string_view a = args[i];
        if (a != "--node" && a != "--from") break;
        if (i + 1 >= argc) return bad(std::string(a) + " needs a value; " + std::string(post_usage));
        if (a == "--node" && !whole_number(args[i + 1], only_node))
            return bad("--node takes a node number, not '" + neutralise_controls(args[i + 1]) + "'");
        if (a == "--from") sender = cp437_of(args[i + 1]);
    }
    // A text of several words has to be quoted in the shell, or it arrives as too many words and
    // ends here.
    if (argc - i != 2) return usage(post_usage);
    // Converted before the length test, so the limit counts CP437 bytes, one for each character,
    // and not the longer UTF-8.
    const std::string text = cp437_of(args[i]);
    if (text.find_first_not_of(' ') == std::string::npos) return bad("there is no text to post");
    if (has_control(text)) return bad("the text must be one line, without control characters");
    if (text.size() > String255::capacity) return bad("the text is longer than 255 characters");
    if (sender.find_first_not_of(' ') == std::string::npos || has_control(sender) ||
        sender.size() > decltype(session_state.alias)::capacity)
        return bad("--from takes a name of 1 to 25 characters, without control characters");
    // The command line is judged in full before any file is touched. What follows needs the node
    // directory that this call puts into door_config.
    if (const std::optional<std::string> why = read_configuration(args[i + 1])) return bad(*why);
    door_drafts_owned_by("post");
    // A draft is opened beside the presence files and thrown away at once, to learn that the
    // directory can be written before any node is picked. It is discarded on the failing path too.
    NodeFileDraft probe;
    const std::string beside = presence_file_name(1);
    if (const int e = door_draft_open(probe, beside)) {
        door_draft_discard(probe);
        return bad("cannot write into the node directory '" + door_config.node_dir.str() + "' (" + std::strerror(e) +
                   ")");
    }
    door_draft_discard(probe);

    // One look serves both the choice of nodes and the delivery, so both work from the same
    // listing.
    const NodeDirectoryLook look;
    const Recipients r = chat_recipients(look, door_presence_alive_here, only_node);
    const std::vector<int>& recipients = r.nodes;
    const std::vector<int>& unknown = r.unknown;
    // Leaves before the chat log is opened: a post that nobody gets is not logged.
    if (recipients.empty()) {
        print(stdout, only_node != 0 ? "Node " + std::to_string(only_node) + " is not on-line.\n"
                                     : std::string("Nobody is in chat mode.\n"));
        return command_nobody;
    }
    deliver_to_nodes(look, recipients, sender, "Gabblery", text);
    chat_log_open();
    chat_log_write(chat_log_post_line(sender, text));
    chat_log_close();
    print(stdout,
          "Delivered to " + std::to_string(recipients.size()) + (recipients.size() == 1 ? " node.\n" : " nodes.\n"));
    if (!unknown.empty()) {
        std::string nodes;
        for (int n : unknown) nodes += " " + std::to_string(n);
        print(stdout,
              "Sent also to node(s)" + nodes + ", whose door does not say whether its caller is in chat mode.\n");
    }
    return command_done;
}

int who_command(int argc, char** args) {
    bool json = false;
    int i = 0;
    // Recognised only as the first word; after door.cfg it makes one word too many and brings the
    // usage line.
    if (i < argc && std::string_view(args[i]) == "--json") json = true, ++i;
    if (argc - i != 1) return usage(who_usage);
    if (const std::optional<std::string> why = read_configuration(args[i])) return bad(*why);
    const NodeDirectoryLook look;
    std::vector<WhoEntry> entries;
    for (const LiveNode& n : live_nodes(look, door_presence_alive_here))
        entries.push_back({n.node, n.presence.alias.str(), shown_place(n.presence, "Local Logon"),
                           n.doing ? int(n.doing->in_chat()) : -1, n.doing ? n.doing->idle_minutes : -1});
    const std::string out = json ? who_json(entries) : who_table(entries);
    // Written directly and not through print(), since both forms are UTF-8 already.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return command_done;
}

void sysop_broadcast_install() { broadcast_deliver_hook = deliver_broadcast; }

// Bytes from 80h up pass unchanged, so the result is valid JSON only if the input is valid UTF-8.
std::string json_string(std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Without entries the result is still a whole object with an empty "nodes" array, so a script can
// parse it in either case. Below zero is tested first for in_chat, because -1 would otherwise
// count as true.
std::string who_json(const std::vector<WhoEntry>& entries) {
    std::string out = "{\"nodes\":[";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const WhoEntry& e = entries[k];
        if (k) out += ",";
        out += "{\"node\":" + std::to_string(e.node) +
               ",\"alias\":" + json_string(utf8_of(neutralise_controls(e.alias))) +
               ",\"location\":" + json_string(utf8_of(neutralise_controls(e.location))) + ",\"in_chat\":" +
               (e.in_chat < 0 ? "null"
                : e.in_chat   ? "true"
                              : "false") +
               ",\"idle_minutes\":" + (e.idle_minutes < 0 ? std::string("null") : std::to_string(e.idle_minutes)) + "}";
    }
    return out + "]}\n";
}

std::string who_table(const std::vector<WhoEntry>& entries) {
    if (entries.empty()) return "Nobody is on-line.\n";
    // Fills up but never cuts: a longer value stays whole and pushes the rest of its row to the
    // right.
    auto pad = [](std::string s, std::size_t w) {
        if (s.size() < w) s.append(w - s.size(), ' ');
        return s;
    };
    auto right = [](std::string s, std::size_t w) { return s.size() < w ? std::string(w - s.size(), ' ') + s : s; };
    // The heading follows the widths of the rows: 4 for the node, 26 for the alias, 4 each for
    // chat and idle, with two spaces after all but the alias.
    std::string out = "Node  " + pad("Alias", 26) + "Chat  Idle  Location\n";
    for (const WhoEntry& e : entries) {
        const std::string chat = e.in_chat < 0 ? "?" : e.in_chat ? "yes" : "no";
        const std::string idle = e.idle_minutes < 0 ? "?" : std::to_string(e.idle_minutes);
        // Padded as CP437 (one byte, one column), then made UTF-8.
        out += right(std::to_string(e.node), 4) + "  " + utf8_of(pad(neutralise_controls(e.alias), 26)) + pad(chat, 4) +
               "  " + right(idle, 4) + "  " + utf8_of(neutralise_controls(e.location)) + "\n";
    }
    return out;
}

}  // namespace app
