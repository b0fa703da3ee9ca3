// Drop files of any content are read or refused with their message, never
// a fault. The first byte picks the format.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.hpp"
#include "platform/console.hpp"
#include "platform/host_report.hpp"
#include "platform/process.hpp"
#include "runtime/door.hpp"
#include "runtime/drop_files.hpp"

using namespace runtime;

namespace {
using platform::Halted;
// The drop-file directory, removed when the run exits.
const TempDir scratch;
const std::string dir = scratch.prefix();

void put(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream(dir + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals are expected by the thousand: none to the system log.
    platform::set_syslog_call([](const char*, int, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const struct {
        void (*read)();
        const char* file;
    } readers[] = {{read_door_sys, "DOOR.SYS"},         {read_dorinfo_def, "DORINFO1.DEF"},
                   {read_callinfo_bbs, "CALLINFO.BBS"}, {read_sfdoors_dat, "SFDOORS.DAT"},
                   {read_chain_txt, "CHAIN.TXT"},       {read_tribbs_sys, "TRIBBS.SYS"},
                   {read_door32_sys, "DOOR32.SYS"},     {read_pcboard_sys, "PCBOARD.SYS"}};
    const auto& r = readers[data[0] % 8];
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    if (data[0] % 8 == 7) {
        const std::size_t half = (size - 1) / 2;
        put("PCBOARD.SYS", data + 1, half);
        put("USERS", data + 1 + half, size - 1 - half);
    } else {
        put(r.file, data + 1, size - 1);
    }
    caller_info = CallerInfo{};
    door_config.drop_file_dir = dir;
    platform::console().screen = platform::Screen{};
    platform::process_reset();
    try {
        r.read();
    } catch (const Halted& h) {
        if (h.code != 0) __builtin_trap();
    }
    return 0;
}
