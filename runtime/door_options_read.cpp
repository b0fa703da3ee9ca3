// The option lines of the configuration file read at start-up, where lines
// 6 to 9 are read, and their problems reported.
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/door_options.hpp"
#include "runtime/text_file.hpp"

namespace runtime {

namespace {
// How long the sysop's terminal shows the problems before the caller's
// first screen clears them. A headless door does not make its caller wait:
// standard error and the system log have them.
constexpr int problems_shown_ms = 2000;
}  // namespace

void read_door_options(TextFile& f) {
    OptionsRead read;
    for (int number = 10; !text_eof(f) && !f.failed(); ++number) parse_option_line(read, text_read_line(f), number);
    apply_environment_options(read, platform::environment_value);
    door_config.options = read.options;
    if (const auto s = platform::environment_value("GABBLERY_TEST_IDLE_SECONDS")) {
        const int n = std::atoi(s->c_str());
        if (n > 0 && n <= 86'400) door_config.options.idle_test_seconds = n;
    }
    for (const OptionProblem& p : read.problems) door_startup_warning(option_problem_message(p));
    if (!read.problems.empty() && platform::console().terminal) platform::console_delay(problems_shown_ms);
}

}  // namespace runtime
