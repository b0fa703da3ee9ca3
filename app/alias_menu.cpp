// The alias selection and the main menu. Every key on the main menu, also
// one without a meaning, redraws it; "5" opens the conference list, which
// the menu does not show.
#include "app/alias_menu.hpp"

#include <cstdint>
#include <string>

#include "app/chat_mode.hpp"
#include "app/online_lists.hpp"
#include "app/presence.hpp"
#include "app/screen_parts.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/sysop_attach.hpp"

namespace {
void draw_alias_screen() {
    door_clear_screen();
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_set_color(color::light_grey, color::black);
    door_writeln(std::string("       ") + door_title);
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_writeln(" ");
    write_menu_choice(color::light_grey, "1", "");
    door_writeln(caller_info.user_name.str() + "  ");
    write_menu_choice(color::white, "2", "");
    door_writeln(caller_info.user_alias.str() + "  ");
    write_menu_choice(color::white, "3", "New Alias ");
    door_writeln("");
    door_writeln("");
    write_menu_choice(color::white, "Q", "Quit / Exit Gabblery v0.01");
    door_writeln("");
    door_writeln("");
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_set_color(color::light_grey, color::black);
    door_writeln("             Please select your username from the above ? ");
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_goto_xy(59, 12);
}

// True once an alias was typed; false after ENTER alone.
bool ask_new_alias() {
    door_writeln("");
    door_writeln("");
    door_writeln("");
    door_set_color(color::white, color::black);
    door_writeln("Please enter an ALIAS. <ENTER Aborts>");
    door_set_color(color::yellow, color::black);
    door_write("Enter ALIAS : ");
    door_set_color(color::white, color::black);
    String255 typed;
    door_read_line(typed);
    session_state.alias = typed.str();
    return !session_state.alias.empty();
}

void draw_main_menu() {
    door_clear_screen();
    door_set_color(color::white, color::black);
    door_writeln(rule());
    write_logo_block();
    door_set_color(color::white, color::black);
    door_writeln(rule());
    write_username_row();
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_writeln(" ");
    write_menu_choice(color::white, "1", "Change Username   ");
    write_menu_choice(color::white, "2", "Who is On-Line (All Users on Gabblery) ");
    door_writeln("");
    write_menu_choice(color::white, "3", "Enter Chat-Mode");
    door_writeln("");
    door_writeln("");
    write_menu_choice(color::white, "Q", "Quit/Exit Gabblery");
    door_writeln("");
    door_writeln("");
    door_set_color(color::white, color::black);
    door_writeln(rule());
    door_writeln(" ");
    door_set_color(color::light_grey, color::black);
    door_write(" ");
    door_set_color(color::white, color::black);
    door_write_int(caller_info.minutes_allowed);
    door_set_color(color::light_grey, color::black);
    door_write(" Mins Remaining, Please enter your choice ? ");
}
// Keys until one of the screen's choices: 1, 2, 3 or Q in either case.
std::uint8_t read_alias_choice() {
    std::uint8_t k = 0;
    do {
        session_state.last_key = door_read_key();
        k = upper_case(session_state.last_key);
    } while (k != '1' && k != '2' && k != '3' && k != 'Q');
    return k;
}
}  // namespace

void alias_selection() {
    if (caller_info.user_alias.empty()) caller_info.user_alias = caller_info.user_name.str();
    bool named = false;
    while (!named) {
        draw_alias_screen();
        const std::uint8_t k = read_alias_choice();
        if (k == 'Q') door_halt(0);
        if (k == '3') {
            named = ask_new_alias();  // an empty line shows the screen again
        } else {
            session_state.alias = (k == '1' ? caller_info.user_name : caller_info.user_alias).str();
            named = true;
        }
    }
    presence_write();
}

void main_menu() {
    for (;;) {
        door_set_activity("main menu");
        draw_main_menu();
        switch (upper_case(door_read_key())) {
        case '1': alias_selection(); break;
        case '2': list_all_users(); break;
        case '3': chat_mode(); break;
        case '5': list_conference_users(); break;
        case 'Q': farewell_screen();
        default: break;
        }
    }
}
