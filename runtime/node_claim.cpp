/*
 * Reports what blocks a presence name and hangs up an earlier door whose lock is still alive,
 * turning the platform's result into one outcome.
 */
#include "runtime/node_claim.hpp"

#include "platform/life_lock.hpp"
#include "platform/lock_holder.hpp"
#include "platform/node_entry.hpp"

namespace runtime {

std::string door_odd_entry(std::string_view name) { return platform::odd_entry_kind(name); }

EarlierDoor door_end_earlier_door(std::string_view name) {
    EarlierDoor d;
    if (platform::life_lock_test(name) != platform::Life::alive) return d;
    const platform::HolderEnding h = platform::hang_up_lock_holder(name, earlier_door_wait_ms);
    d.pid = h.pid;
    d.error = h.error;
    using Outcome = EarlierDoor::Outcome;
    // No pid or a failed hang-up is judged first; ended counts only after both.
    d.outcome = h.pid == 0 || h.error != 0 ? Outcome::unreachable : h.ended ? Outcome::ended : Outcome::still_running;
    return d;
}

}  // namespace runtime
