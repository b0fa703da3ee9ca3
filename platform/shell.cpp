// The sysop's shell. The door hands the terminal over in its normal mode
// and, when it is the door's controlling terminal, also its foreground, so
// that Ctrl-C and job control belong to the shell; afterwards it takes both
// back and redraws everything, since the shell left the terminal in a state
// nobody knows. The door's working directory is entered again by name, as
// the door found it.
#include "platform/shell.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/descriptors.hpp"
#include "platform/wait.hpp"

namespace platform {

namespace {
constexpr const char* default_shell = "/bin/sh";

bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string find_in_path(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string dirs = env && *env ? env : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (executable_file(dir + "/" + name)) return dir + "/" + name;
        start = end + 1;
    }
    return {};
}

int read_working_directory(std::string& path) {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return errno ? errno : ENOENT;
    path = cwd;
    std::free(cwd);
    return 0;
}

// SIGTTOU is held off: by the time the door takes the terminal back it is
// in the background.
void set_foreground(int fd, pid_t pgrp) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(fd, pgrp);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_shell(int fd, bool controlling, const char* program, char* const argv[]) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (controlling)
        ::setpgid(0, 0);
    else if (::setsid() >= 0)
        ::ioctl(fd, TIOCSCTTY, 0);  // may fail: the shell then runs without job control
    for (int target = 0; target < 3; ++target) ::dup2(fd, target);
    // Nothing else of the door's, the caller's line above all, reaches the shell.
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    descriptors_restore_limit();
    ::execv(program, argv);
    ::_exit(127);
}

// Ends when the child has ended, also when an ignored SIGCHLD has it reaped
// unseen (waitpid then fails with ECHILD).
void wait_for_child(pid_t pid, void (*tick)()) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 || (r < 0 && errno == EINTR)) {
        // Without a pidfd (an old kernel) the end is noticed at a short poll.
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? 1000 : 100);
        wait_run_duties();
        if (tick) tick();
    }
    if (pidfd >= 0) ::close(pidfd);
}

// The terminal shows the console as it is now, with the cursor at the
// console's cursor, in the terminal's own colours and its normal mode.
void hand_over(LocalConsole& con) {
    console_flush();
    const TermSize size = con.terminal->size();
    const int row = std::clamp(con.screen.cursor_y, 1, std::max(size.rows, 1));
    const int col = std::clamp(con.screen.cursor_x, 1, std::max(size.cols, 1));
    con.terminal->write("\x1b[0m\x1b[?25h\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
    con.terminal->suspend();
}

void take_back(LocalConsole& con) {
    con.terminal->resume();
    con.terminal->write(render_begin(con.render));
}
}  // namespace

std::string shell_program(const char* shell_setting) {
    const std::string name = shell_setting && *shell_setting ? shell_setting : default_shell;
    if (name.find('/') == std::string::npos) return find_in_path(name);
    return executable_file(name) ? name : std::string();
}

bool shell_available() {
    const LocalConsole& con = console();
    return con.terminal && con.sysop_known && con.terminal->input_fd() >= 0 &&
           !shell_program(std::getenv("SHELL")).empty();
}

ShellRun shell_run(void (*tick)()) {
    ShellRun run;
    if (!shell_available()) return run;
    if ((run.directory_error = read_working_directory(run.directory)) != 0) return run;
    LocalConsole& con = console();
    const int fd = con.terminal->input_fd();
    std::string program = shell_program(std::getenv("SHELL"));
    char* argv[] = {program.data(), nullptr};
    // Only the door's own controlling terminal has a foreground to hand over.
    const bool controlling = ::tcgetsid(fd) == ::getsid(0);
    const pid_t foreground = controlling ? ::tcgetpgrp(fd) : -1;

    hand_over(con);
    const pid_t pid = ::fork();
    if (pid == 0) exec_shell(fd, controlling, program.c_str(), argv);
    if (pid > 0) {
        if (controlling) {
            ::setpgid(pid, pid);  // also done by the child: whichever comes first
            set_foreground(fd, pid);
        }
        wait_for_child(pid, tick);
        if (controlling && foreground > 0) set_foreground(fd, foreground);
    }
    take_back(con);
    if (::chdir(run.directory.c_str()) != 0) run.directory_error = errno;
    return run;
}

}  // namespace platform
