#include "app/screen_parts.hpp"

#include "app/logo.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"

namespace {
constexpr std::int16_t logo_colours[3] = {color::white, color::light_grey, color::dark_grey};
}

std::string rule(std::size_t width) { return std::string(width, '\xC4'); }

void write_logo_block() {
    const std::string indent(logo_indent, ' ');
    for (int i = 0; i < 3; ++i) {
        door_set_color(logo_colours[i], color::black);
        door_writeln(indent + std::string(logo_rows[static_cast<std::size_t>(i)]));
    }
}

void write_logo_row_with_caption(int row, std::string_view caption) {
    door_set_color(logo_colours[row], color::black);
    door_write(" " + std::string(logo_rows[static_cast<std::size_t>(row)]));
    door_set_color(color::yellow, color::black);
    door_writeln(caption);
}

void write_username_row() {
    door_set_color(color::white, color::black);
    door_write(" Username : ");
    door_set_color(color::light_grey, color::black);
    door_write(session_state.alias);
    door_set_color(color::dark_grey, color::black);
    door_write(" ......");
    door_set_color(color::white, color::black);
    door_write(" Node #");
    door_set_color(color::light_grey, color::black);
    door_writeln(std::to_string(caller_info.node_number));
}

void write_menu_choice(std::int16_t bracket, std::string_view key, std::string_view label) {
    door_set_color(bracket, color::black);
    door_write(" [");
    door_set_color(color::light_grey, color::black);
    door_write(key);
    door_set_color(color::white, color::black);
    door_write("] ");
    door_set_color(color::white, color::black);
    door_write(label);
}
