// The one wait of the door: it sleeps until something can change what the
// door does next (a key on the sysop's terminal, a byte on the caller's line,
// a change in a watched directory, an ending signal) or until a time-out.
// Owners of the sources read them afterwards; the wait consumes nothing but
// the signal wake-up.
#pragma once

#include <poll.h>

namespace platform {

// Sources register the descriptors that become readable when they have
// something; a descriptor may be registered once. A source whose events
// nobody else reads (a directory watch, the caller's line) gives a `drain`
// that the wait calls when the descriptor is readable; it returns whether
// what it read matters, and the wait sleeps on when nothing did. Every
// other source must be read by its owner before the next wait, or the wait
// returns at once.
void wait_add_source(int fd, bool (*drain)(int fd) = nullptr);
void wait_remove_source(int fd);
// A source with a drain may also wait for room to write (a socket with
// output held back); its drain is then called when it is writable too.
void wait_want_output(int fd, bool on);

// A duty that the wait runs every `period_ms` or a little later, at the
// first wake after it falls due (the door's waits in a session last a
// second at most); added once per function.
void wait_add_duty(int period_ms, void (*duty)());
void wait_remove_duty(void (*duty)());
// Runs the duties that are due, for a wait of its own (a child's end).
void wait_run_duties();

// One poll of the sources (their drains run) together with `extra`
// descriptors that a wait of its own reads afterwards, such as the caller's
// line while output is held: the sources stay served meanwhile.
void wait_once_with(pollfd* extra, unsigned long count, int timeout_ms);

// Waits at most `timeout_ms` (negative: no limit). Returns true when a
// source became readable, false on time-out. Ends the door through its exit
// chain when SIGHUP or SIGTERM has arrived.
bool wait_for_activity(int timeout_ms);

}  // namespace platform
