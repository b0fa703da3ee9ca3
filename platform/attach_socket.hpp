// Where doors offer their consoles: one Unix socket per door process,
// "door-<pid>.sock" in a runtime directory of the user's own, so that two
// doors with the same node number (two BBSes on one machine) never meet.
// A socket left by a door that died without its exit steps is found dead
// (nobody listens) and removed by whoever finds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attach_protocol.hpp"

namespace platform {

// GABBLERY_RUNTIME_DIR, else $XDG_RUNTIME_DIR/gabblery, else
// /tmp/gabblery-<uid>; unset and empty settings count as missing.
std::string attach_runtime_dir(const char* gabblery_dir, const char* xdg_dir, unsigned uid);
// The same from this process's environment and user.
std::string attach_runtime_dir();

// Where attach looks for doors: GABBLERY_RUNTIME_DIR alone when it is set;
// else both default places, since a door started by a BBS daemon often has
// no XDG_RUNTIME_DIR while the sysop's login has one.
std::vector<std::string> attach_search_dirs(const char* gabblery_dir, const char* xdg_dir, unsigned uid);

// What lstat says of a runtime directory.
struct AttachDirFacts {
    bool exists = false;
    bool is_link = false;
    bool is_dir = false;
    unsigned owner = 0;
};
// Why `dir` cannot hold the sockets of doors that attach may trust ("" when
// it can, or does not exist): a link, not a directory, or (with an owner
// required) a directory of someone else's, which could hold sockets posing
// as doors.
std::string attach_dir_refusal(const std::string& dir, const AttachDirFacts& facts,
                               std::optional<unsigned> required_owner);

// One directory where attach looks for doors.
struct AttachPlace {
    std::string dir;
    std::vector<unsigned> trusted;  // whose doors are taken from it
    std::string refused;            // why none is: the directory is refused
};
// The user's own doors; for root with a named directory, also its owner's
// (root attaches to another user's doors by naming their directory).
std::vector<unsigned> attach_trusted_uids(unsigned euid, bool named, const AttachDirFacts& facts);
bool attach_peer_trusted(const AttachPlace& place, unsigned peer_uid);

// attach_search_dirs from this process's environment, each with its check.
// A default place that is missing is made as a door would make it, so that
// a directory no door can make (/tmp full) is found out too.
std::vector<AttachPlace> attach_places();

std::string attach_socket_name(long pid);
// The process id a socket's file name carries; nothing for other names.
std::optional<long> attach_socket_pid(std::string_view name);

// Creates `dir` with mode 0700 when it is missing. False, with the reason in
// `refused`, when it cannot be made or is not a directory of this user's own.
bool attach_make_dir(const std::string& dir, std::string& refused);

// The sockets in `dir` that a door listens on; dead ones are removed.
std::vector<std::string> attach_live_sockets(const std::string& dir);

// A connected, blocking stream socket; -1 with errno set.
int attach_connect(const std::string& path);
// The user of the process that listens on a connected socket.
std::optional<unsigned> attach_peer_uid(int fd);
// Closes a socket that attach_connect gave.
void attach_disconnect(int fd);
// A listening, non-blocking socket at dir/door-<pid>.sock, mode 0600. It
// appears under its name only once it listens, so a sweep never takes a
// socket being made for dead. -1 with errno set.
int attach_listen(const std::string& dir, long pid, std::string& path);

// Sends every byte, waiting as needed; false when the peer is gone.
bool attach_send_all(int fd, std::string_view bytes);
// The next message on a blocking socket, waiting at most `timeout_ms`;
// nothing on time-out, end of stream or garbage.
std::optional<AttachMessage> attach_receive(int fd, std::string& buffer, int timeout_ms);

}  // namespace platform
