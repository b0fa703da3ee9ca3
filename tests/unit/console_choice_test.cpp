#include <gtest/gtest.h>

#include "platform/console_choice.hpp"

namespace {
using platform::choose_console;
using platform::ConsoleChoice;

TEST(ConsoleChoice, SettingThenControllingTerminal) {
    using K = ConsoleChoice::Kind;
    const struct {
        const char* setting;
        bool tty_is_line;
        ConsoleChoice expected;
    } cases[] = {
        {nullptr, false, {K::device, "/dev/tty", false}}, {nullptr, true, {K::headless, "", false}},
        {"", false, {K::device, "/dev/tty", false}},      {"tty", true, {K::device, "/dev/tty", true}},
        {"none", false, {K::headless, "", true}},         {"/dev/pts/7", true, {K::device, "/dev/pts/7", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_console(c.setting, c.tty_is_line), c.expected) << (c.setting ? c.setting : "(unset)");
}
}  // namespace
