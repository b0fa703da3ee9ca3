/*
 * Composes shared screen pieces as lists of runs and hands them to write_runs, which sends them at
 * once. The two logo writers take row i, its colour and any caption from parallel arrays of three.
 * Places are worked out by shown_place and passed to write_name_and_place, where an empty place
 * means there is nothing to show.
 */
#include "app/screen_parts.hpp"

#include <string>

#include "app/foreign_text.hpp"
#include "app/logo.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace app {

using namespace runtime;

namespace {
constexpr std::int16_t logo_colours[3] = {color::white, color::light_grey, color::dark_grey};
}

void write_logo_block() {
    const std::string indent(logo_indent, ' ');
    // The indent's run sets the row's colour and the logo text follows in it, so each row sends
    // one colour sequence.
    for (std::size_t i = 0; i < 3; ++i) write_runs({{logo_colours[i], indent}, {same_colour, logo_rows[i], line_end}});
}

void write_captioned_logo(const std::array<std::string_view, 3>& captions) {
    write_runs({{color::white, rule(), line_end}});
    for (std::size_t i = 0; i < 3; ++i)
        write_runs({{logo_colours[i], " "}, {same_colour, logo_rows[i]}, {color::yellow, captions[i], line_end}});
    write_runs({{color::white, rule(), line_end}, {color::white, " ", line_end}});
}

void write_username_row() {
    const std::string node = std::to_string(caller_info.node_number);
    write_runs({
        {color::white, " Username : "},
        {color::light_grey, session_state.alias},
        {color::dark_grey, " ......"},
        {color::white, " Node #"},
        {color::light_grey, node, line_end},
    });
}

// A known location wins even for a local session; the local words only fill a gap.
std::string shown_place(std::string_view location, bool local, std::string_view local_words) {
    if (!location.empty()) return std::string(location);
    return local ? std::string(local_words) : std::string();
}

std::string shown_place(const PresenceRecord& r, std::string_view local_words) {
    // The location is cleaned before it is tested and shown, as it comes from another node's file.
    return shown_place(neutralise_controls(r.location), r.speed == "0", local_words);
}

void write_name_and_place(std::string_view name, std::string_view place, std::string_view tail, RunEnd end,
                          std::int16_t colour) {
    // Without this case the name would be followed by a stray ", ".
    if (place.empty()) {
        write_runs({{colour, name}, {color::white, tail, end}});
        return;
    }
    write_runs({{colour, name}, {color::white, ", "}, {colour, place}, {color::white, tail, end}});
}

}  // namespace app
