/*
 * Sends runs in order through the door's writers under one DoorWriteBatch. A same_colour run sends
 * no colour sequence, so it depends on the run before it.
 */
#include "app/screen_runs.hpp"

#include "runtime/door.hpp"

namespace app {

using namespace runtime;

void write_runs(std::span<const Run> runs) {
    const DoorWriteBatch batch;
    for (const Run& r : runs) {
        if (r.colour != same_colour) door_set_color(r.colour, color::black);
        if (r.end == RunEnd::line)
            door_writeln(r.text);
        else
            door_write(r.text);
    }
}

void write_runs(std::initializer_list<Run> runs) { write_runs(std::span<const Run>(runs.begin(), runs.size())); }

}  // namespace app
