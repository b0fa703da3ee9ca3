// File operations for the chat door's node files: errno results, 0 for
// success. Names are looked up exactly, then without regard to letter case.
//
// Node files are published whole: written under a hidden temporary name
// (a draft) and then given their name, by a rename that replaces or by an
// exclusive link that fails when the name is taken. Readers take a file by
// moving it aside before reading it. A presence file carries its door's
// lock as proof of life; nothing else is locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/node_bell.hpp"
#include "platform/publish.hpp"

namespace runtime {

// Node files are regular files, never reached through a symbolic link:
// anything else under a node file's name is absent (ENOENT) to these.
//
// Opens the file read-only and closes it again.
int door_file_open_test(std::string_view name);
// Opens the file read-only, closes it, deletes it.
int door_file_remove(std::string_view name);
// Whether the directory that holds `name` can be read.
int door_directory_test(std::string_view name);
// Whether `path` names a directory.
bool door_is_directory(std::string_view path);

// The names in the directory that holds a node file, read once, so that a
// whole scan matches names by letter case without listing it again.
struct DirectoryListing {
    int error = 0;       // the directory could not be listed
    std::string prefix;  // the directory part, to put before a listed name
    std::vector<std::string> names;
};
DirectoryListing door_list_directory_of(std::string_view name);
// The full name of the listed file that `name` names: the exact name when
// listed, else the first listed one equal to it without regard to letter
// case; empty when there is none.
std::string door_listing_find(const DirectoryListing& listing, std::string_view name);
// The listed files named `stem` followed by a number from 1 to `highest`
// written without leading zeros, in any letter case: element n holds the
// full name of number n (the exact spelling when listed), or is empty.
std::vector<std::string> door_listing_numbered(const DirectoryListing& listing, std::string_view stem, int highest);

using NodeFileDraft = platform::TempFile;
// A new draft beside the node file `name`.
int door_draft_open(NodeFileDraft& d, std::string_view name);
int door_draft_write(NodeFileDraft& d, std::string_view bytes);
int door_draft_close(NodeFileDraft& d);
// Publishes the closed draft as `name`, replacing the file that has that
// name in any letter case.
int door_draft_publish(NodeFileDraft& d, std::string_view name);
// Publishes the closed draft as exactly `name` only while no file has that
// name: EEXIST when one has, and the draft stays for another name.
int door_draft_publish_new(NodeFileDraft& d, std::string_view name);
// Gives the closed draft a further name, exactly `name`, only while no
// file has it (EEXIST when one has); the draft stays, for more names. One
// message is written once and linked into the slot of every recipient.
int door_draft_link_new(const NodeFileDraft& d, std::string_view name);
// The same, replacing the file that has `name` in any letter case.
int door_draft_link_replacing(const NodeFileDraft& d, std::string_view name);
void door_draft_discard(NodeFileDraft& d);

// Drafts made from now on are named for the node `owner`; every hidden name
// of that node beside `beside` begins with door_hidden_prefix.
void door_drafts_owned_by(std::string_view owner);
std::string door_hidden_prefix(std::string_view beside, std::string_view owner);

// Proof of life: the open draft is locked for the rest of the door's run,
// and the earlier locks go once door_life_lock_settle is called after the
// draft was published in their place.
int door_draft_hold_life_lock(const NodeFileDraft& d);
void door_life_lock_settle();
// False only when locks work here (this door holds one) and the door of
// the node file `name` ended without its exit steps: nobody holds its lock
// where it would be seen, or (through another view of a share) the file
// has not been touched for minutes.
bool door_node_file_alive(std::string_view name);
// file_exists and door_node_file_alive in one open, for a name exactly as
// a listing gave it.
bool door_node_file_online(std::string_view exact_name);

// The node's doorbell (a hidden socket `name` beside its node files), rung
// by a sender after each delivery so that only the recipient wakes.
int door_bell_open(std::string_view name);
void door_bell_close();
// Whether the bell rang since the last call, or was just opened.
bool door_bell_rang();
// The same with the slots the rings named.
using DoorBellRings = platform::BellRings;
DoorBellRings door_bell_rings();
// Rings the bell `name`, naming the slot just filled (0: "look at all").
// Returns 0, or the errno of a ring refused for rights or for want of a
// descriptor; the recipient then finds the message at its periodic look.
int door_bell_ring(std::string_view name, int slot = 0);
// A line ring carrying a message's bytes, and what line rings brought.
int door_bell_ring_line(std::string_view name, std::string_view message);
using DoorBellLine = platform::BellLine;
std::vector<DoorBellLine> door_bell_lines();
// A relay ring (`relay`) or a relayed ring with its header line; `sent`
// says whether it went into the bell's queue.
int door_bell_ring_relay(std::string_view name, bool relay, std::string_view header, std::string_view message,
                         bool& sent);
// Whether `name`, exactly as written, is a regular file; one lstat.
bool door_file_there_exactly(std::string_view name);
// The monotonic clock in ms, and a pause of `ms` on it.
std::int64_t door_monotonic_ms();
void door_pause_ms(int ms);
// The real clock in microseconds since 1970, and the time of day (the
// session's clock) as "HH:MM".
std::int64_t door_wall_clock_us();
std::string door_time_of_day_text();
// Whether every change in the directory that holds `name` raises a change
// notification here (false on network and FUSE file systems).
bool door_directory_notifies(std::string_view name);
// When the entries of the directory that holds `name` last changed (-1
// when unknown); one stat.
long long door_directory_stamp(std::string_view name);

// Moves the node file `name` (exactly as named) aside and gives the name
// it now has; ENOENT when it is gone.
int door_file_take(std::string_view name, std::string& taken);
// Deletes a file that was taken.
int door_file_erase(std::string_view taken);

// What tells the file `name` (exactly as named) from one put there later.
using NodeFileIdentity = platform::FileIdentity;
int door_file_identity(std::string_view name, NodeFileIdentity& id);
// Creates the empty file `name` unless something has that name already.
int door_file_mark(std::string_view name);

// Wakes the door's waits when a name beginning with the last component of
// `prefix` appears in the directory that holds it (node_dir + "Msg5." wakes
// for node 5's messages only); without change notification this does
// nothing.
void door_watch_names(std::string_view prefix);
void door_unwatch_directory();

}  // namespace runtime
