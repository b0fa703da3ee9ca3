// Message files: one file per message and recipient node, "Msg<n>.<s>" in
// the node directory, three lines (sender, origin, text) each ended by
// CR LF. A sender puts it into the recipient's lowest free slot (1 to 999;
// when all are taken, it replaces slot 999); the recipient, in chat mode,
// takes its slots in order, shows each message and deletes it, or ends
// its door on a kick order.
//
// A file is written whole under a hidden name and then linked into its slot
// only while the slot is free, so two senders never share a slot and no
// reader sees half a message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/counted_string.hpp"
#include "runtime/file_ops.hpp"

namespace app {

struct ChatMessage {
    runtime::String255 sender;
    runtime::String255 origin;
    runtime::String255 text;
};

// The two markers of a kick order, the same on every node.
inline constexpr std::string_view kick_sender_marker = "<Gabblery:kick-sender:3f9c51d7e2>";
inline constexpr std::string_view kick_order_marker =
    "<Gabblery:kick-order:the user on this node is removed from the door:5e21b8a4>";
static_assert(kick_sender_marker.size() == 33 && kick_order_marker.size() == 77);

bool is_kick_order(std::string_view origin, std::string_view text);

// The caller's origin line: the location; without one, "Local Logon" for a
// local session and nothing for a remote caller.
std::string sender_origin();

// The slot, counting from `from`, that the next message goes into: the
// lowest one that `taken` calls free, or 999 when all up to it are taken.
int find_message_slot(const std::function<bool(int)>& taken, int from = 1);

// Delivers one message to the node `node_text`. A message in the shape of
// a kick order is not delivered (false): only deliver_kick_order writes one.
bool deliver_message(std::string_view node_text, std::string_view sender, std::string_view origin,
                     std::string_view text);
void deliver_kick_order(std::string_view node_text);

struct NodeDirectoryLook;
// One message to each of `nodes`, as `look` found their slots: written once,
// linked into every slot, then each recipient's bell rung. A message in the
// shape of a kick order is not delivered.
void deliver_to_nodes(const NodeDirectoryLook& look, const std::vector<int>& nodes, std::string_view sender,
                      std::string_view origin, std::string_view text);

// The walk of one scan: offers slot 1 upwards to `take`, which returns
// whether a message was there; counts the misses over the whole walk and
// stops once 15 were missed and `taken_above` says that no higher slot
// holds a message, or after slot 999. Returns the last slot offered.
int scan_message_slots(const std::function<bool(int)>& take, const std::function<bool(int)>& taken_above);

// One scan of the own node's slots: shows each message, or ends the door
// on a kick order.
void collect_messages();
// The same after rings that named their slots: those slots alone, in
// order, tried by the name a ringing sender gives them, without a listing.
// A message in a slot no ring named waits for the next listed scan.
void collect_rung_messages(const std::vector<int>& rung_slots);

// Deletes a pending message of the own node for its sweep; one this door
// may not delete (another user's, in a sticky directory) is left, not to be
// shown, and reported once.
void sweep_message_file(const std::string& name);

void show_message(const ChatMessage& m);
// An action line (`* ALIAS waves`), in its own colour.
void show_action_line(const std::string& line);
// An arriving message as this caller sees it: hidden when its sender is
// ignored, an action line in its own colour, the private sender noted for
// the reply.
void present_message(const ChatMessage& m);
// Shows the lines that line rings brought, and remembers them so that
// their files, when taken, are not shown again; whether it showed any.
bool show_rung_lines();
[[noreturn]] void show_kicked_off();

// The steps of a public line (public_line.cpp): the draft written, the
// line rung to `nodes`, the draft linked into their slots and rung, the
// first free slot's name as a failure is reported under, and the nodes
// present at this door's last post.
void write_draft(runtime::NodeFileDraft& draft, const std::function<std::string()>& shown, std::string_view sender,
                 std::string_view origin, std::string_view text);
//
// A line to many nodes goes by relays: the nodes in groups, the first of
// each rung with a relay ring that names the rest, which it rings in turn.
// A relayed ring is shown only within relay_window_ms of its first sending,
// and the files of the nodes rung so are linked only after that window: a
// relayed ring is thus either shown before its file is there, or dropped
// and its file shows the line, never both.
inline constexpr std::size_t relay_from = 17;  // recipients; fewer are rung in turn
inline constexpr std::size_t relay_most = 31;  // nodes one relay ring names at most
inline constexpr std::int64_t relay_window_ms = 30;
struct RelayedLine {
    std::int64_t sent_ms = 0;
    std::vector<int> nodes;  // rung by a relay, not by this door
};
RelayedLine ring_lines(const std::vector<int>& nodes, std::string_view sender, std::string_view origin,
                       std::string_view text);
void link_and_ring(runtime::NodeFileDraft& draft, const NodeDirectoryLook& look, const std::vector<int>& nodes,
                   const RelayedLine& relayed = {});
std::string first_slot_name(const NodeDirectoryLook& look, std::string_view node_text);
std::vector<int>& present_at_last_post();

}  // namespace app
