#include "platform/lock_holder.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.hpp"

namespace platform {

namespace {
bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// "lock:	1: OFDLCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": a write lock
// of this open file, whichever kind.
bool fdinfo_shows_write_lock(const std::string& fdinfo_path) {
    std::ifstream in(fdinfo_path);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("lock:") && line.find(" WRITE ") != std::string::npos) return true;
    return false;
}

std::string command_name(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Only another copy of this program is hung up: a file planted under a
// presence name (a hard link to some other program's locked file) must not
// make the door signal that program.
int holder_of(unsigned long dev, unsigned long ino) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    const int self = static_cast<int>(::getpid());
    const std::string own_name = command_name("self");
    int found = 0;
    while (const dirent* e = ::readdir(proc)) {
        if (!all_digits(e->d_name)) continue;
        const int pid = std::atoi(e->d_name);
        if (pid == self || !process_holds_write_lock(pid, dev, ino)) continue;
        if (command_name(e->d_name) != own_name) continue;
        found = pid;
        break;
    }
    ::closedir(proc);
    return found;
}

std::int64_t now_ms() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void sleep_ms(int ms) {
    struct timespec t {
        ms / 1000, (ms % 1000) * 1'000'000L
    };
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
}  // namespace

bool process_holds_write_lock(int pid, unsigned long dev, unsigned long ino) {
    const std::string base = "/proc/" + std::to_string(pid);
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (!fds) return false;  // gone, or another user's
    bool holds = false;
    while (const dirent* e = ::readdir(fds)) {
        if (!all_digits(e->d_name)) continue;
        struct stat st {};
        if (::stat((base + "/fd/" + e->d_name).c_str(), &st) != 0) continue;
        if (st.st_dev != dev || st.st_ino != ino) continue;
        if ((holds = fdinfo_shows_write_lock(base + "/fdinfo/" + e->d_name))) break;
    }
    ::closedir(fds);
    return holds;
}

HolderEnding hang_up_lock_holder(std::string_view path, int wait_ms) {
    HolderEnding r;
    struct stat st {};
    if (::lstat(host_path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;
    r.pid = holder_of(st.st_dev, st.st_ino);
    if (r.pid == 0) return r;
    if (::kill(r.pid, SIGHUP) != 0) {
        r.error = errno;
        return r;
    }
    ::kill(r.pid, SIGCONT);  // a stopped door takes its hang-up too
    const std::int64_t until = now_ms() + wait_ms;
    while (!(r.ended = !process_holds_write_lock(r.pid, st.st_dev, st.st_ino)) && now_ms() < until) sleep_ms(20);
    return r;
}

}  // namespace platform
