// The door's fixed screens as data: runs of text, each in its colour on
// black, walked by one writer. A run sends exactly what door_set_color and
// door_write (or door_writeln) send, so a run that sets the colour already
// set still sends its sequence, as callers have always received it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace app {

// A run in this colour sets none: its text follows in the colour as it stands.
inline constexpr std::int16_t same_colour = -1;

// What follows a run's text: nothing, or a line end (door_writeln).
enum class RunEnd { none, line };
inline constexpr RunEnd line_end = RunEnd::line;

struct Run {
    std::int16_t colour = same_colour;
    std::string_view text;
    RunEnd end = RunEnd::none;
};

// An empty line in the colour as it stands.
inline constexpr Run blank_line{same_colour, "", line_end};

void write_runs(std::span<const Run> runs);
void write_runs(std::initializer_list<Run> runs);

}  // namespace app
