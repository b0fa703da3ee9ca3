// A BBS that relays the door's line and stops reading it the moment the
// door exits still gets the door's last screen whole: the door waits until
// what it wrote has been read, and its bytes end outside any sequence.
#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "line_harness.hpp"

namespace e2e {
namespace {

struct LastScreen : testing::TestWithParam<std::tuple<Wiring, Dialect>> {};

TEST_P(LastScreen, AReaderThatStopsWhenTheDoorExitsGetsItWhole) {
    WiredDoor d(std::get<0>(GetParam()), true, {}, 1, {}, std::get<1>(GetParam()));
    ASSERT_TRUE(d.to_main_menu());
    // From here the relay reads only now and then, and not once the door
    // has gone.
    d.caller.stop_reading(true);
    d.caller.send("q");
    const auto started = std::chrono::steady_clock::now();
    while (d.door->running() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!d.door->running()) break;
        d.caller.stop_reading(false);
        d.caller.drain();
        d.caller.stop_reading(true);
    }
    ASSERT_FALSE(d.door->running());
    EXPECT_TRUE(d.caller.view().contains(std::string(returning))) << d.caller.view().dump();
    // The last bytes are the colour put back, whole.
    const std::string& raw = d.caller.screen().raw();
    EXPECT_TRUE(raw.ends_with("\x1b[0;37;40m")) << testing::PrintToString(raw.substr(raw.size() - 40));
}

INSTANTIATE_TEST_SUITE_P(Relays, LastScreen,
                         testing::Combine(testing::Values(Wiring::tty, Wiring::stdio),
                                          testing::Values(Dialect::ansi_bbs, Dialect::xterm)),
                         [](const auto& p) {
                             return wiring_name(std::get<0>(p.param)) + dialect_name(std::get<1>(p.param));
                         });

}  // namespace
}  // namespace e2e
