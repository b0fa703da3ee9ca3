// The alias selection and the main menu. Every key on the main menu, also
// one without a meaning, redraws it; "5" opens the conference list, which
// the menu does not show.
#include "app/alias_menu.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat_commands.hpp"
#include "app/chat_mode.hpp"
#include "app/live_callers.hpp"
#include "app/online_lists.hpp"
#include "app/presence.hpp"
#include "app/screen_parts.hpp"
#include "app/screen_runs.hpp"
#include "app/session.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/status_line.hpp"
#include "runtime/sysop_attach.hpp"

namespace app {

using namespace runtime;

namespace {
void draw_alias_screen() {
    const std::string name = caller_info.user_name.str() + "  ";
    const std::string alias = caller_info.user_alias.str() + "  ";
    // An alias equal to the name is not offered twice: its row stays empty
    // (its key still takes that name).
    const bool own_alias = caller_info.user_alias.str() != caller_info.user_name.str();
    const Run alias_row[] = {
        {color::white, " ["}, {color::light_grey, "2"}, {color::white, "] "}, {color::white, alias, line_end}};
    // Each choice: " [" in its colour, the key in light grey, "] " and the label in white.
    // clang-format off
    const Run screen[] = {
        {color::white, rule(), line_end},
        {color::light_grey, "       "}, {same_colour, door_title, line_end},
        {color::white, rule(), line_end},
        {same_colour, " ", line_end},
        {color::light_grey, " ["}, {color::light_grey, "1"}, {color::white, "] "}, {color::white, name, line_end},
    };
    const Run rest[] = {
        {color::white, " ["}, {color::light_grey, "3"}, {color::white, "] "}, {color::white, "New Alias ", line_end},
        blank_line,
        {color::white, " ["}, {color::light_grey, "Q"}, {color::white, "] "},
        {color::white, "Quit / Exit Gabblery v0.01", line_end},
        blank_line,
        {color::white, rule(), line_end},
        {color::light_grey, "             Please select your username from the above ? ", line_end},
        {color::white, rule(), line_end},
    };
    // clang-format on
    door_clear_screen();
    write_runs(screen);
    if (own_alias)
        write_runs(alias_row);
    else
        write_runs({blank_line});
    write_runs(rest);
    door_goto_xy(59, 12);
}

constexpr Run new_alias_prompt[] = {
    blank_line,
    blank_line,
    blank_line,
    {color::white, "Please enter an ALIAS. <ENTER Aborts>", line_end},
    {color::yellow, "Enter ALIAS : "},
    {color::white, ""},  // what the caller types
};

constexpr Run alias_again_prompt[] = {
    {color::yellow, "Enter ALIAS : "},
    {color::white, ""},
};

// Why `alias` is not taken (blank, or in use where aliases are unique).
std::optional<std::string> refusal_of(std::string_view alias) {
    const bool unique = door_config.options.unique_aliases;
    return alias_refusal(alias, unique, unique ? live_callers() : std::vector<LiveCaller>{});
}

void write_refusal(const std::string& why) { write_runs({{color::light_red, why, line_end}}); }

// True once an alias was typed and taken; false after ENTER alone. One
// that is refused is said why, and the caller asked again.
bool ask_new_alias() {
    write_runs(new_alias_prompt);
    for (;;) {
        String255 typed;
        door_read_line(typed, decltype(session_state.alias)::capacity);
        if (typed.empty()) return false;
        const decltype(session_state.alias) alias(typed.str());
        const std::optional<std::string> why = refusal_of(alias);
        if (!why) {
            session_state.alias = alias;
            return true;
        }
        door_writeln("");
        write_refusal(*why);
        write_runs(alias_again_prompt);
    }
}

// The choices as on the alias screen.
// clang-format off
constexpr Run main_menu_choices[] = {
    {color::white, rule(), line_end},
    {same_colour, " ", line_end},
    {color::white, " ["}, {color::light_grey, "1"}, {color::white, "] "}, {color::white, "Change Username   "},
    {color::white, " ["}, {color::light_grey, "2"}, {color::white, "] "},
    {color::white, "Who is On-Line (All Users on Gabblery) ", line_end},
    {color::white, " ["}, {color::light_grey, "3"}, {color::white, "] "}, {color::white, "Enter Chat-Mode", line_end},
    blank_line,
    {color::white, " ["}, {color::light_grey, "Q"}, {color::white, "] "},
    {color::white, "Quit/Exit Gabblery", line_end},
    blank_line,
    {color::white, rule(), line_end},
    {same_colour, " ", line_end},
};
// clang-format on

void draw_main_menu() {
    door_clear_screen();
    write_runs({{color::white, rule(), line_end}});
    write_logo_block();
    write_runs({{color::white, rule(), line_end}});
    write_username_row();
    write_runs(main_menu_choices);
    // What the caller has left, as the status line counts it, not what the
    // drop file granted at the start.
    const std::string minutes = std::to_string(time_left_minutes());
    write_runs({
        {color::light_grey, " "},
        {color::white, minutes},
        {color::light_grey, " Mins Remaining, Please enter your choice ? "},
    });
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
    std::optional<std::string> refused;  // why the last choice was not taken
    while (!named) {
        draw_alias_screen();
        if (refused) {
            door_goto_xy(1, 14);
            write_refusal(*refused);
            door_goto_xy(59, 12);
        }
        const std::uint8_t k = read_alias_choice();
        if (k == 'Q') door_halt(0);
        if (k == '3') {
            named = ask_new_alias();  // an empty line shows the screen again
            refused.reset();
        } else {
            const decltype(session_state.alias) alias(
                (k == '1' ? caller_info.user_name : caller_info.user_alias).str());
            refused = refusal_of(alias);
            if (!refused) session_state.alias = alias;
            named = !refused;
        }
    }
    presence_write();
    mark_moderator();
    door_set_caller_shown(session_state.alias.str());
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

}  // namespace app
