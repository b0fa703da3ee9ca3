#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/records.hpp"

namespace platform {

namespace {
// What the signal handlers read stays here, out of the platform's records:
// a handler may touch only flags and descriptors, never an object that may
// be made or moved meanwhile. process_reset puts them back.
void (*emergency_restore)() = nullptr;
volatile sig_atomic_t terminate_flag = 0;
volatile sig_atomic_t ending_signal_number = 0;
volatile sig_atomic_t ending_signal_pid = 0;
volatile sig_atomic_t break_check = 1;
int wake_pipe[2] = {-1, -1};

extern "C" void on_ending_signal(int sig) {
    terminate_flag = 1;
    if (!ending_signal_number) ending_signal_number = sig;
    if (wake_pipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_pipe[1], &b, 1);
    }
}

// kill() and raise() carry the sender; the kernel's own signals (a
// terminal's hang-up) do not.
extern "C" void on_ending_signal_from(int sig, siginfo_t* info, void*) {
    if (!ending_signal_number && info && info->si_code <= 0) ending_signal_pid = info->si_pid;
    on_ending_signal(sig);
}

extern "C" void on_interrupt(int sig) {
    if (break_check) on_ending_signal(sig);
}

extern "C" void on_fatal_signal(int sig) {
    if (emergency_restore) emergency_restore();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
}  // namespace

void set_emergency_restore(void (*restore)()) { emergency_restore = restore; }

void halt(int code) { throw Halted{code}; }
bool halting() { return platform_records().halting; }
void halting_begin() { platform_records().halting = true; }

void process_reset() {
    platform_records().halting = false;
    emergency_restore = nullptr;
    break_check = 1;
    terminate_flag = 0;
    ending_signal_number = 0;
    ending_signal_pid = 0;
}

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = on_ending_signal_from;
    sa.sa_flags = SA_SIGINFO;
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    sa.sa_flags = 0;
    sa.sa_handler = on_interrupt;
    ::sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &sa, nullptr);
    ::sigaction(SIGQUIT, &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

void set_break_check(bool on) { break_check = on ? 1 : 0; }

int signal_wake_fd() { return wake_pipe[0]; }
bool termination_requested() { return terminate_flag != 0; }
int ending_signal() { return ending_signal_number; }
int ending_signal_sender() { return ending_signal_pid == ::getpid() ? 0 : static_cast<int>(ending_signal_pid); }

std::string_view ending_signal_name(int signal) {
    switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return {};
    }
}

bool is_hangup_signal(int signal) { return signal == SIGHUP; }

void halt_if_terminated() {
    if (!terminate_flag) return;
    terminate_flag = 0;  // the exit steps may wait for output; they must not halt again
    halt(0);
}

}  // namespace platform
