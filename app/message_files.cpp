// Writing, scanning and showing message files.
//
// A scan looks at the node directory once and walks the slots from 1: the
// misses are counted over the whole walk and it stops at the fifteenth,
// unless the directory holds a message in a higher slot. Concurrent senders
// and the recipient's deletions can leave such a gap, and a message behind
// it would otherwise wait unseen until the backlog grew back to it.
//
// A message is written once and linked into the slot of each recipient, so
// that posting to every node costs one file and one listing; each link
// rings only its recipient's bell, naming the slot, so that the recipient
// finds it without a listing of its own.
//
// Before the message is written, each recipient's bell gets a line ring with the
// message's bytes, so its line is on the caller's screen while the sender
// still links; the files stay the record. A recipient remembers what it
// showed from rings, and a file with the same three lines that it takes
// afterwards goes without being shown again. A file is there only after
// its line ring was sent, so before it compares a file it takes the line
// rings that came. Where no line ring comes (a sender that cannot ring,
// an older copy, a ring lost to a full queue, another machine) the file
// shows the line as before; a recipient that ends in between has shown
// what its next start, which sweeps its slots, would not show.
//
// The recipient reads a message and then deletes it; one in slot 999,
// which a sender may replace at that moment, it first moves aside, so that
// what it reads and deletes is exactly what it took.
#include "app/message_files.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "app/alias_text.hpp"
#include "app/chat_rules.hpp"
#include "app/foreign_text.hpp"
#include "app/node_directory.hpp"
#include "app/records.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/file_ops.hpp"
#include "runtime/text_file.hpp"

namespace app {

using namespace runtime;

namespace {
[[noreturn]] void write_failed(int e, NodeFileDraft& d, std::string_view name) {
    door_draft_discard(d);
    door_fatal_io_error(e, "cannot write", name);
}

std::string message_bytes(std::string_view sender, std::string_view origin, std::string_view text);
}  // namespace

// The message, written once under a hidden name, to be linked into the
// slots of its recipients. A failure names what `shown` gives, the first
// slot it was meant for, or the hidden file itself when it was meant for none.
void write_draft(NodeFileDraft& draft, const std::function<std::string()>& shown, std::string_view sender,
                 std::string_view origin, std::string_view text) {
    const std::string beside = presence_file_name(1);
    auto failed = [&](int e) {
        const std::string first = shown();
        const std::string name = !first.empty() ? first : !draft.path.empty() ? draft.path : draft.tried;
        write_failed(e, draft, name);
    };
    if (const int e = door_draft_open(draft, beside)) failed(e);
    const std::string bytes = message_bytes(sender, origin, text);
    if (const int e = door_draft_write(draft, bytes)) failed(e);
    if (const int e = door_draft_close(draft)) failed(e);
}

namespace {
// A message's bytes: three lines, each ended by CR LF.
std::string message_bytes(std::string_view sender, std::string_view origin, std::string_view text) {
    return std::string(sender) + "\r\n" + std::string(origin) + "\r\n" + std::string(text) + "\r\n";
}

// A line goes in a line ring only where its file reads back as exactly the
// same three lines: none longer than a line keeps, none with a line end or
// an end-of-file byte inside.
bool ringable(std::string_view sender, std::string_view origin, std::string_view text) {
    for (std::string_view part : {sender, origin, text})
        if (part.size() > 255 || part.find_first_of("\r\n\x1a") != std::string_view::npos) return false;
    return true;
}

// The lines shown from line rings whose files have not been taken yet, with
// when they came. One whose file never comes (its sender ended between the
// ring and the link, or skipped the node) is forgotten after a while.
constexpr std::int64_t rung_line_keep_ms = 60'000;
std::vector<RungLine>& rung_lines() { return app_records().message_files.rung_lines; }

// Splits a line ring into its three lines; false for one that is not one.
bool parse_rung_line(std::string_view bytes, ChatMessage& m) {
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) return false;
        part = bytes.substr(0, end);
        bytes.remove_prefix(end + 2);
    }
    if (!bytes.empty() || !ringable(parts[0], parts[1], parts[2])) return false;
    m.sender = parts[0];
    m.origin = parts[1];
    m.text = parts[2];
    return true;
}

// Whether a taken file's message was shown from its line ring; the memory
// of it goes.
bool shown_from_ring(const ChatMessage& m) {
    const std::string bytes = message_bytes(m.sender, m.origin, m.text);
    auto& lines = rung_lines();
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const RungLine& l) { return l.bytes == bytes; });
    if (it == lines.end()) return false;
    lines.erase(it);
    return true;
}

// The mark a sender leaves beside a node's slots when it replaced the
// message in slot 999 of a node whose slots were all taken: a line was lost
// there. It is a hidden name of the recipient's, so its sweep removes it.
std::string lost_mark_name(std::string_view node_text) { return node_hidden_prefix(node_text) + "lost"; }

constexpr int slot_skipped = -1;

// Slot 999 holds something no sender may replace (a directory, a device,
// another user's file in a sticky directory): this line skips the node.
int skip_node(std::string_view name, std::string_view why) {
    door_report_once("\xfe Message slot '" + std::string(name) + "' " + std::string(why) +
                     ": lines for its node are skipped while it is there");
    return slot_skipped;
}

// Whether a failed replacement of slot 999 means that what is there is not
// the sender's to replace, rather than a directory that refuses writes.
bool not_ours_to_replace(int e) { return e == EISDIR || e == ENOTEMPTY || e == EEXIST || e == EPERM; }

// Replaces the message in slot 999, found as `there`, by the draft, leaving
// the mark of a lost line first (the recipient may be taking the slot at
// that moment). Returns the error, or slot_skipped when what is there is
// not the sender's to replace.
int replace_last_slot(const NodeFileDraft& draft, const std::string& there, std::string_view node_text) {
    if (!door_file_there_exactly(there)) return skip_node(there, "holds no message file");
    door_file_mark(lost_mark_name(node_text));
    const int e = door_draft_link_replacing(draft, there);
    if (not_ours_to_replace(e)) return skip_node(there, std::string("cannot be replaced (") + std::strerror(e) + ")");
    return e;
}

// Links the draft into the lowest free slot of `node_text` as `look` saw
// them. Returns the slot for the ring: 0 when the name is not the one a
// rung recipient tries (a foreign spelling of slot 999 replaced), and
// slot_skipped when the node gets nothing.
int link_into_slot(NodeFileDraft& draft, const NodeDirectoryLook& look, std::string_view node_text) {
    const MessageSlots slots = look.message_slots(node_text);
    auto taken = [&slots](int s) { return !slots.name(s).empty(); };
    for (int from = 1;;) {
        const int slot = find_message_slot(taken, from);
        const std::string name = message_file_name(node_text, slot);
        int e = 0;
        int rung = slot;
        if (slot == highest_message_slot && taken(slot)) {
            const std::string there = slots.name(slot);
            e = replace_last_slot(draft, there, node_text);
            if (there != name) rung = 0;
        } else {
            e = door_draft_link_new(draft, name);
            // Taken meanwhile by another sender: the next slot, or the
            // replacement of the last one.
            if (e == EEXIST && slot < highest_message_slot) {
                from = slot + 1;
                continue;
            }
            if (e == EEXIST) e = replace_last_slot(draft, name, node_text);
        }
        if (e == slot_skipped) return slot_skipped;
        if (e) write_failed(e, draft, name);
        return rung;
    }
}

// Rings the recipient's bell. A ring refused (the bell's group may not
// write it, or no descriptor was to be had) leaves the message to the
// recipient's periodic look, and is reported once.
void ring_bell(std::string_view node_text, int slot) {
    const std::string bell = node_bell_name(node_text);
    if (const int e = door_bell_ring(bell, slot))
        door_report_once("\xfe Cannot ring the bell '" + bell + "' (" + std::strerror(e) +
                         "): its node sees lines from this one only at its look every few seconds");
}
}  // namespace

// The slot name a failure to write the draft is reported under: the first
// recipient's free slot as `look` saw it.
std::string first_slot_name(const NodeDirectoryLook& look, std::string_view node_text) {
    const MessageSlots slots = look.message_slots(node_text);
    return message_file_name(node_text, find_message_slot([&slots](int s) { return !slots.name(s).empty(); }));
}

namespace {
void write_message_file(std::string_view node_text, std::string_view sender, std::string_view origin,
                        std::string_view text) {
    const NodeDirectoryLook look;
    NodeFileDraft draft;
    write_draft(
        draft, [&] { return first_slot_name(look, node_text); }, sender, origin, text);
    const int slot = link_into_slot(draft, look, node_text);
    door_draft_discard(draft);
    if (slot != slot_skipped) ring_bell(node_text, slot);
}

// The messages this door found it cannot delete (another user's file in a
// sticky directory): each was shown once, or swept, and is left where it
// is; a file put in its place later is another message.
std::set<NodeFileIdentity>& kept_messages() { return app_records().message_files.kept; }

bool kept_already(std::string_view name) {
    if (kept_messages().empty()) return false;
    NodeFileIdentity id;
    return door_file_identity(name, id) == 0 && kept_messages().count(id) > 0;
}

// The message file `name` (exactly as named, or as it was taken) failed to
// go with `e`: one this door may not delete is remembered, reported once
// and left. Any other failure is fatal and names `shown`.
void keep_message(int e, const std::string& name, const std::string& shown) {
    if (e != EPERM) door_fatal_io_error(e, "cannot delete", shown);
    NodeFileIdentity id;
    if (door_file_identity(name, id) == 0) kept_messages().insert(id);
    door_report_once("\xfe Cannot delete message file '" + shown + "' (" + std::strerror(e) +
                     "): it is left in its slot and not shown again");
}

// A message this door may not read (another user's, without rights for
// its group): left in its slot, remembered, reported once. Like a slot
// that holds no message, nothing was taken.
bool keep_unreadable(const std::string& name) {
    NodeFileIdentity id;
    if (door_file_identity(name, id) == 0) kept_messages().insert(id);
    door_report_once("\xfe Cannot read message file '" + name + "' (" + std::strerror(EACCES) +
                     "): it is left in its slot");
    return false;
}

// Deletes `name`, or keeps it as keep_message says.
void discard_message(const std::string& name, const std::string& shown) {
    if (const int e = door_file_erase(name)) keep_message(e, name, shown);
}

// Reads the message in `name` and deletes it; false when it is gone or
// cannot be opened, which counts as a free slot. Only slot 999 is ever
// replaced by a sender, so a message there is first moved aside: what is
// read and deleted is then exactly what was taken. Below it a slot changes
// only when this node deletes it, and the name goes after its bytes are in.
// A message this door may not move or delete is read where it is, shown
// once and left.
bool take_message(const std::string& name, bool replaceable, ChatMessage& m) {
    std::string taken = name;
    if (replaceable) {
        if (const int e = door_file_open_test(name)) return e == EACCES && keep_unreadable(name);
        if (const int e = door_file_take(name, taken)) {
            if (e == ENOENT) return false;
            if (e != EPERM) door_fatal_io_error(e, "cannot delete", name);
            taken = name;
        }
    }
    TextFile f;
    if (const int e = text_open_node_file(f, taken)) {
        if (e == EACCES && taken == name) return keep_unreadable(name);
        if (!replaceable) return false;
        // Swapped for something that is no message since the test: it was
        // planted in this node's own slot, and goes like a read message.
        if (e != ENOENT) door_fatal_io_error(e, "cannot open", name);
        if (taken != name) door_file_erase(taken);
        return false;
    }
    m.sender = text_read_line(f);
    m.origin = text_read_line(f);
    m.text = text_read_line(f);
    text_close(f);
    if (f.error > 0) door_fatal_io_error(f.error, "cannot read", name);
    if (const int e = door_file_erase(taken); e == ENOENT) {
        // Taken meanwhile by another copy of this node: it shows it.
        if (!replaceable) return false;
        door_fatal_io_error(e, "cannot delete", name);
    } else if (e != 0) {
        keep_message(e, taken, name);
    }
    return true;
}

// Shows, once, that lines for this node were lost while its slots were all
// taken, when a sender left the mark; the mark goes.
void show_lost_lines(std::string_view node_text) {
    const std::string mark = lost_mark_name(node_text);
    if (!door_file_there_exactly(mark) || kept_already(mark)) return;
    discard_message(mark, mark);
    show_message({"Automated System", "Gabblery", "Lines for you were lost: all 999 message slots were full."});
}
}  // namespace

bool is_kick_order(std::string_view origin, std::string_view text) {
    return origin == kick_sender_marker && text == kick_order_marker;
}

std::string sender_origin() {
    return shown_place(caller_info.user_location, !caller_is_remote(caller_info), "Local Logon");
}

int find_message_slot(const std::function<bool(int)>& taken, int from) {
    for (int slot = std::max(from, 1); slot < highest_message_slot; ++slot)
        if (!taken(slot)) return slot;
    return highest_message_slot;
}

bool deliver_message(std::string_view node_text, std::string_view sender, std::string_view origin,
                     std::string_view text) {
    if (is_kick_order(origin, text)) return false;
    write_message_file(node_text, sender, origin, text);
    return true;
}

void deliver_kick_order(std::string_view node_text) {
    write_message_file(node_text, session_state.alias, kick_sender_marker, kick_order_marker);
}

// The line ring to each of `nodes`, before any link: a ring is one send to
// a socket kept connected, the links are the slow part. A ring refused is
// left to the slot ring, which reports it. To many nodes, the groups' first
// nodes get relay rings (about the square root of the count in each
// group, so that this door and each relay ring about as many); where a
// relay ring does not go into its bell's queue (no door holds the bell, its
// queue is full), this door rings that group itself.
RelayedLine ring_lines(const std::vector<int>& nodes, std::string_view sender, std::string_view origin,
                       std::string_view text) {
    RelayedLine relayed;
    if (!ringable(sender, origin, text)) return relayed;
    const std::string bytes = message_bytes(sender, origin, text);
    const auto ring = [&bytes](int n) { door_bell_ring_line(node_bell_name(std::to_string(n)), bytes); };
    if (nodes.size() < relay_from) {
        for (int n : nodes) ring(n);
        return relayed;
    }
    relayed.sent_ms = door_monotonic_ms();
    std::size_t group = 1;
    while (group * group < nodes.size()) ++group;
    group = std::min(group, relay_most + 1);
    for (std::size_t at = 0; at < nodes.size(); at += group) {
        const std::size_t end = std::min(nodes.size(), at + group);
        std::string header = std::to_string(relayed.sent_ms);
        for (std::size_t i = at + 1; i < end; ++i) header += " " + std::to_string(nodes[i]);
        bool sent = false;
        door_bell_ring_relay(node_bell_name(std::to_string(nodes[at])), true, header, bytes, sent);
        for (std::size_t i = at + 1; i < end; ++i) {
            if (sent)
                relayed.nodes.push_back(nodes[i]);
            else
                ring(nodes[i]);
        }
    }
    return relayed;
}

// The draft linked into the slot of each of `nodes`, then each rung again,
// naming its slot, once every slot is filled: a recipient takes the file it
// has shown from the line ring (and one that knows no line rings goes to it
// by name).
// Where a relay rang some of the nodes, every file is linked once the
// relayed rings' window has passed: those nodes' files must wait for it,
// and the others' would only wake them a second time while the relays
// still ring.
void link_and_ring(NodeFileDraft& draft, const NodeDirectoryLook& look, const std::vector<int>& nodes,
                   const RelayedLine& relayed) {
    if (!relayed.nodes.empty()) {
        const std::int64_t left = relayed.sent_ms + relay_window_ms + 1 - door_monotonic_ms();
        if (left > 0) door_pause_ms(static_cast<int>(std::min<std::int64_t>(left, relay_window_ms + 1)));
    }
    std::vector<int> slots;
    slots.reserve(nodes.size());
    for (int n : nodes) {
        slots.push_back(link_into_slot(draft, look, std::to_string(n)));
        door_check_hangup();
    }
    door_draft_discard(draft);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (slots[i] != slot_skipped) ring_bell(std::to_string(nodes[i]), slots[i]);
}

void deliver_to_nodes(const NodeDirectoryLook& look, const std::vector<int>& nodes, std::string_view sender,
                      std::string_view origin, std::string_view text) {
    if (is_kick_order(origin, text)) return;
    // Written also when nobody is there to get it: a directory that has gone
    // or refuses writes is found when the caller speaks, not never.
    const RelayedLine relayed = ring_lines(nodes, sender, origin, text);
    NodeFileDraft draft;
    write_draft(
        draft, [&] { return nodes.empty() ? std::string() : first_slot_name(look, std::to_string(nodes.front())); },
        sender, origin, text);
    link_and_ring(draft, look, nodes, relayed);
}

std::vector<int>& present_at_last_post() { return app_records().message_files.present_at_last_post; }

int scan_message_slots(const std::function<bool(int)>& take, const std::function<bool(int)>& taken_above) {
    return walk_message_slots(take, taken_above);
}

namespace {
// The numbers in a relay or relayed ring's header: its time, then the
// nodes to pass it to; empty for one that is not all decimal numbers.
std::vector<std::int64_t> header_numbers(std::string_view header) {
    std::vector<std::int64_t> numbers;
    while (!header.empty()) {
        const std::size_t end = std::min(header.find(' '), header.size());
        std::int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(header.data(), header.data() + end, n);
        if (ec != std::errc() || ptr != header.data() + end || n < 0) return {};
        numbers.push_back(n);
        header.remove_prefix(std::min(end + 1, header.size()));
    }
    return numbers;
}

// Whether a ring whose header holds `numbers` is read within the window of
// its first sending; one read later may come after its file, which then
// shows the line instead.
bool relayed_in_time(const std::vector<std::int64_t>& numbers, std::int64_t now) {
    return !numbers.empty() && numbers.front() <= now && now - numbers.front() <= relay_window_ms;
}

// Rings the nodes a relay ring names (node numbers only, at most
// relay_most, never this node) with a relayed ring, unless its window has
// passed, when they would not show it.
void pass_on(const DoorBellLine& line, std::int64_t now) {
    const std::vector<std::int64_t> numbers = header_numbers(line.header);
    if (!relayed_in_time(numbers, now)) return;
    const std::string sent = std::to_string(numbers.front());
    for (std::size_t i = 1; i < numbers.size() && i <= relay_most; ++i) {
        if (numbers[i] < 1 || numbers[i] > INT16_MAX || numbers[i] == caller_info.node_number) continue;
        bool rung = false;
        door_bell_ring_relay(node_bell_name(std::to_string(numbers[i])), false, sent, line.message, rung);
    }
}
}  // namespace

bool show_rung_lines() {
    auto& kept = rung_lines();
    bool shown = false;
    const std::int64_t now = door_monotonic_ms();
    std::erase_if(kept, [now](const RungLine& l) { return now < l.at_ms || now - l.at_ms > rung_line_keep_ms; });
    const std::vector<DoorBellLine> lines = door_bell_lines();
    // Passed on first: the relayed nodes' callers wait on this one.
    for (const DoorBellLine& line : lines)
        if (line.relay) pass_on(line, now);
    for (const DoorBellLine& line : lines) {
        const std::string& bytes = line.message;
        ChatMessage m;
        // A kick order comes only as a file.
        if (!parse_rung_line(bytes, m) || is_kick_order(m.origin, m.text)) continue;
        if (!line.relay && !line.header.empty() && !relayed_in_time(header_numbers(line.header), now)) continue;
        present_message(m);
        kept.push_back({bytes, now});
        shown = true;
    }
    return shown;
}

namespace {
// Takes and shows the message in slot `slot` under `name`; false when
// there is none.
bool take_and_show(int slot, const std::string& name) {
    ChatMessage m;
    if (name.empty()) return false;
    if (kept_already(name)) return true;
    if (slot == highest_message_slot) show_lost_lines(std::to_string(caller_info.node_number));
    if (!take_message(name, slot == highest_message_slot, m)) return false;
    if (is_kick_order(m.origin, m.text)) show_kicked_off();
    // Its line ring, if it had one, came before the file.
    show_rung_lines();
    if (shown_from_ring(m)) return true;
    present_message(m);
    door_check_hangup();
    return true;
}
}  // namespace

void collect_messages() {
    const NodeDirectoryLook look;
    // Gone, or made a file: every slot would look free and the chat would
    // go on deaf.
    if (look.listing.error == ENOENT || look.listing.error == ENOTDIR)
        door_fatal_io_error(look.listing.error, "cannot read the node directory of",
                            presence_file_name(caller_info.node_number));
    const MessageSlots slots = look.message_slots(std::to_string(caller_info.node_number));
    const int highest = slots.highest();
    scan_message_slots([&slots](int slot) { return take_and_show(slot, slots.name(slot)); },
                       [highest](int slot) { return slot < highest; });
}

void collect_rung_messages(const std::vector<int>& rung_slots) {
    const std::string node_text = std::to_string(caller_info.node_number);
    for (int slot : rung_slots) {
        const std::string name = message_file_name(node_text, slot);
        if (door_file_there_exactly(name)) take_and_show(slot, name);
    }
}

void sweep_message_file(const std::string& name) {
    if (!file_exists(name) || kept_already(name)) return;
    if (const int e = door_file_remove(name)) keep_message(e, name, name);
}

void show_kicked_off() {
    door_clear_screen();
    write_captioned_logo({"  You have been kicked off ", "  Gabblery by a System   ", "  Operator.  "});
    door_note_end(SessionEnd::kicked);
    door_halt(0);
}

void present_message(const ChatMessage& m) {
    if (door_config.options.ignore && session_state.ignored.hides(m.sender, m.text)) return;
    const std::string_view text = m.text;
    if (text.starts_with(private_prefix) && !same_alias(m.sender, system_sender))
        session_state.last_private_sender = m.sender.str();
    if (door_config.options.emotes) {
        if (const auto action = action_of(m.sender, m.text)) {
            show_action_line(neutralise_controls(action_line(m.sender, *action)));
            return;
        }
    }
    show_message(m);
}

}  // namespace app
