// A configuration file of any content is read or refused with its start-up
// message (exit code 0), never a fault; a file that opened is then read for
// the chat door's lines 6 to 9 and its option lines, or refused the same way.
#include <cstdint>
#include <fstream>
#include <string>

#include "../temp_dir.hpp"
#include "app/session.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/host_report.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"
#include "runtime/door_config.hpp"

using namespace runtime;

namespace {
struct Halted {
    int code;
};
// The file's directory, removed when the run exits.
const TempDir scratch;
std::string path = scratch.file("door.cfg");
// The pause that shows a bad option line to the sysop passes at once.
platform::FakeClock fake_clock;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::set_terminator([](int code) { throw Halted{code}; });
    platform::set_clock(&fake_clock);
    platform::set_syslog_call([](const char*, int, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static char program[] = "gabblery";
    char* argv[] = {program, path.data(), nullptr};
    command_line = CommandLine{2, argv};
    caller_info = CallerInfo{};
    door_config = DoorConfig{};
    platform::console().screen = platform::Screen{};
    platform::exit_chain_clear();
    try {
        read_config();
    } catch (const Halted& h) {
        if (h.code != 0) __builtin_trap();
    }
    try {
        app::read_door_settings();
    } catch (const Halted& h) {
        if (h.code != 0) __builtin_trap();
    }
    return 0;
}
