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
// The same from this process's environment; a default place that is not
// this user's own directory is left out (someone else's /tmp directory
// could hold sockets posing as doors).
std::vector<std::string> attach_search_dirs();

std::string attach_socket_name(long pid);
// The process id a socket's file name carries; nothing for other names.
std::optional<long> attach_socket_pid(std::string_view name);

// Creates `dir` with mode 0700 when it is missing. False (errno set) when it
// cannot be made or is not a directory of this user's own.
bool attach_make_dir(const std::string& dir);

// The sockets in `dir` that a door listens on; dead ones are removed.
std::vector<std::string> attach_live_sockets(const std::string& dir);

// A connected, blocking stream socket; -1 with errno set.
int attach_connect(const std::string& path);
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
