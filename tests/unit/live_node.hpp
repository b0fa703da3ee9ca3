// Another node's door, as far as its proof of life goes: the lock that a
// running door holds on its presence file, taken here from a descriptor
// of its own, and dropped with it (as a killed door's is).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

struct LiveNode {
    int fd = -1;
    explicit LiveNode(const std::string& presence) {
        fd = ::open(presence.c_str(), O_RDWR | O_CLOEXEC);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (fd >= 0) ::fcntl(fd, F_OFD_SETLK, &l);
    }
    ~LiveNode() { die(); }
    LiveNode(const LiveNode&) = delete;
    LiveNode& operator=(const LiveNode&) = delete;
    void die() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
