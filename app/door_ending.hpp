// How the door ends. Whatever ends it (a key, the watchdog, a lost carrier,
// a fatal error, a signal seen at a wait, a start-up failure) throws
// DoorHalted; main catches it and runs the ending steps here, in this
// order, the same in tests:
//   1. the chat door's exit steps (the sweep of the node's files, the
//      good-bye lines), once the session has begun;
//   2. the door kit's shutdown (the line closed, the status rows cleared),
//      once door_init has begun;
//   3. the attach socket (viewers get the last screen);
//   4. the console (the sysop's terminal handed back).
// A step that ends the door again (a fatal error while sweeping, a signal
// while the good-bye lines wait on the line) is cut short there; the steps
// after it still run, and the later ending's code is the exit status.
#pragma once

#include <span>

namespace app {

// How far the door got before it ended.
struct DoorBegun {
    bool kit = false;      // door_init was entered
    bool session = false;  // session_run was entered
};

// Runs the ending steps owed for `begun`; gives the exit status.
int door_end(int code, DoorBegun begun);

// Runs `steps` in order as the steps of an ending that began with `code`;
// gives the exit status.
int run_ending_steps(int code, std::span<void (*const)()> steps);

}  // namespace app
