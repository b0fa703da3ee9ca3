// The door's side of `gabblery attach`: the console offered on a socket.
// Viewers get the screen whenever it changes and their keys join the
// console's own, as if typed on the local keyboard. Everything is
// non-blocking and read inside the platform wait: a viewer that sends
// garbage is dropped, one that stops reading is sent nothing more until it
// has room again, and then only the newest screen.
#pragma once

#include <string>

#include "platform/attach_protocol.hpp"

namespace platform {

// Who the door serves, asked at each new connection (the pid is filled in).
using AttachHelloSource = AttachHello (*)();

// Offers the console from now on, in attach_runtime_dir(). False, with the
// reason in `refused` when given, when the directory is refused or the
// socket cannot be made; the door goes on without it.
bool attach_serve(AttachHelloSource hello, std::string* refused = nullptr);
// Last screen to every viewer, connections closed, socket removed.
void attach_stop();
int attach_viewer_count();

// Sends `s` to every viewer that does not show it yet (the console calls
// this at each flush, with the bells of that flush).
void attach_publish(const Screen& s, unsigned bells);

// True when the most recent Alt-D came from a viewer still attached.
bool attach_shell_requested();
// Has that viewer run its sysop's shell, and waits in the platform wait
// until it says the shell has ended or goes away. `tick` runs about once a
// second meanwhile.
void attach_shell_run(void (*tick)());

}  // namespace platform
