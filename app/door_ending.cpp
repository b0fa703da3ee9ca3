/*
 * Turns how far the door got into a list of ending steps and runs them in order, carrying the exit
 * code through.
 */
#include "app/door_ending.hpp"

#include <vector>

#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/sysop_attach.hpp"

namespace app {

int run_ending_steps(int code, std::span<void (*const)()> steps) {
    runtime::door_ending_begin();
    for (void (*step)() : steps) {
        // The try sits inside the loop, so a halt gives up the rest of one step and not the rest
        // of the list.
        try {
            step();
        } catch (const runtime::DoorHalted& again) {
            code = again.code;
        }
    }
    return code;
}

int door_end(int code, DoorBegun begun) {
    std::vector<void (*)()> steps;
    if (begun.session) steps.push_back(door_exit_steps);
    if (begun.kit) steps.push_back(runtime::door_shutdown);
    steps.push_back(runtime::sysop_attach_stop);
    steps.push_back(runtime::door_console_close);
    return run_ending_steps(code, steps);
}

}  // namespace app
