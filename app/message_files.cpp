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
// The recipient reads a message and then deletes it; one in slot 999,
// which a sender may replace at that moment, it first moves aside, so that
// what it reads and deletes is exactly what it took.
#include "app/message_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "app/chat_commands.hpp"
#include "app/chat_log.hpp"
#include "app/conferences.hpp"
#include "app/foreign_text.hpp"
#include "app/history.hpp"
#include "app/node_directory.hpp"
#include "app/rooms.hpp"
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

// The message, written once under a hidden name, to be linked into the
// slots of its recipients. A failure names `shown`, the first slot it was
// meant for, or the hidden file itself when it was meant for none.
void write_draft(NodeFileDraft& draft, std::string_view shown, std::string_view sender, std::string_view origin,
                 std::string_view text) {
    const std::string beside = presence_file_name(1);
    auto failed = [&](int e) {
        const std::string name = !shown.empty() ? std::string(shown) : !draft.path.empty() ? draft.path : draft.tried;
        write_failed(e, draft, name);
    };
    if (const int e = door_draft_open(draft, beside)) failed(e);
    const std::string bytes = std::string(sender) + "\r\n" + std::string(origin) + "\r\n" + std::string(text) + "\r\n";
    if (const int e = door_draft_write(draft, bytes)) failed(e);
    if (const int e = door_draft_close(draft)) failed(e);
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

// The slot name a failure to write the draft is reported under: the first
// recipient's free slot as `look` saw it.
std::string first_slot_name(const NodeDirectoryLook& look, std::string_view node_text) {
    const MessageSlots slots = look.message_slots(node_text);
    return message_file_name(node_text, find_message_slot([&slots](int s) { return !slots.name(s).empty(); }));
}

void write_message_file(std::string_view node_text, std::string_view sender, std::string_view origin,
                        std::string_view text) {
    const NodeDirectoryLook look;
    NodeFileDraft draft;
    write_draft(draft, first_slot_name(look, node_text), sender, origin, text);
    const int slot = link_into_slot(draft, look, node_text);
    door_draft_discard(draft);
    if (slot != slot_skipped) ring_bell(node_text, slot);
}

// The messages this door found it cannot delete (another user's file in a
// sticky directory): each was shown once, or swept, and is left where it
// is; a file put in its place later is another message.
std::set<NodeFileIdentity>& kept_messages() {
    static std::set<NodeFileIdentity> kept;
    return kept;
}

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

void deliver_to_nodes(const NodeDirectoryLook& look, const std::vector<int>& nodes, std::string_view sender,
                      std::string_view origin, std::string_view text) {
    if (is_kick_order(origin, text)) return;
    // Written also when nobody is there to get it: a directory that has gone
    // or refuses writes is found when the caller speaks, not never.
    NodeFileDraft draft;
    write_draft(draft, nodes.empty() ? std::string() : first_slot_name(look, std::to_string(nodes.front())), sender,
                origin, text);
    std::vector<int> slots;
    slots.reserve(nodes.size());
    for (int n : nodes) {
        slots.push_back(link_into_slot(draft, look, std::to_string(n)));
        door_check_hangup();
    }
    door_draft_discard(draft);
    // Rung once every slot is filled: woken recipients would otherwise
    // compete with the rest of the post for the processor and the directory.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (slots[i] != slot_skipped) ring_bell(std::to_string(nodes[i]), slots[i]);
}

void post_to_all_nodes(std::string_view text) {
    door_set_color(color::white, color::black);
    const NodeDirectoryLook look;
    std::vector<int> online;
    for (const NodeFile& file : look.numbered(presence_file_name(std::string_view()))) {
        if (file.node == caller_info.node_number) continue;
        if (door_node_file_online(file.name)) online.push_back(file.node);
    }
    announce_gone_chat_nodes(look);
    deliver_to_nodes(look, in_own_room(online), session_state.alias, sender_origin(), text);
    history_keep(text);
    chat_log_write(chat_log_public_line(caller_info.node_number, session_state.alias, text));
}

int scan_message_slots(const std::function<bool(int)>& take, const std::function<bool(int)>& taken_above) {
    int misses = 0;
    for (int slot = 1; slot <= highest_message_slot; ++slot) {
        if (!take(slot)) ++misses;
        // Never reset: the walk stops at the fifteenth absent slot overall.
        if (misses >= slot_miss_limit && !taken_above(slot)) return slot;
    }
    return highest_message_slot;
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

void collect_rung_messages(int highest_rung) {
    const std::string node_text = std::to_string(caller_info.node_number);
    scan_message_slots(
        [&node_text](int slot) {
            const std::string name = message_file_name(node_text, slot);
            return door_file_there_exactly(name) && take_and_show(slot, name);
        },
        [highest_rung](int slot) { return slot < highest_rung; });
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

}  // namespace app
