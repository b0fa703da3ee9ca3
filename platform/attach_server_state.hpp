// The attach server's record: the listening socket, the viewers served and
// the shell one of them asked for. It lives in the platform's records.
#pragma once

#include <string>
#include <vector>

#include "platform/attach_protocol.hpp"

namespace platform {

struct AttachServedViewer {
    int fd = -1;
    std::string in;
    std::string out;      // queued bytes the socket has not taken yet
    std::string shown;    // the screen last queued, without bells
    bool behind = false;  // the screen changed while `out` was still full
};

struct AttachServerState {
    int listen_fd = -1;
    std::string path;
    AttachHello (*hello)() = nullptr;
    std::vector<AttachServedViewer> viewers;
    int shell_fd = -1;  // the viewer whose Alt-D is pending or whose shell runs
    bool shell_running = false;
    bool shell_over = false;
};

}  // namespace platform
