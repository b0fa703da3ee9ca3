// The door kit's mutable records, all in one record for the process: each
// module keeps its own state here, so that runtime_reset can put every one
// of them back as a fresh process has it. The records the whole door reads
// (caller_info, door_config, runtime_state, command_line) and the hooks the
// chat door sets keep their names, as references into this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attach_socket.hpp"
#include "runtime/ansi_local_state.hpp"
#include "runtime/door.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/serial_state.hpp"

namespace runtime {

enum class SessionEnd;
struct MultitaskerProbe;

// An unfinished escape sequence (or a lone ESC) at the front of the caller's
// bytes, where in the ring it begins, and since when it has been that long.
// A lone ESC (or first byte of a character) found to be a key stays one
// until it is read, so a second look neither waits again nor joins it to a
// key that comes meanwhile.
struct CallerPending {
    std::size_t length = 0;
    std::int64_t since_ms = 0;
    std::uint16_t head = 0;
    bool lone_key = false;
};

// What the caller's bytes left to the next look: an unfinished sequence at
// their front, and whether the last look stopped after a ring of sequences
// (what is left in the ring is then no reason to skip the wait).
struct CallerInputState {
    CallerPending pending;
    bool flood_cut = false;
};

struct DoorExitState {
    std::optional<SessionEnd> noted_end;
    int end_error = 0;
    int fatal_code = 0;                           // of the fatal I/O error being ended with
    std::set<std::string, std::less<>> reported;  // by door_report_once
};

// What a DoorWriteBatch has gathered for the caller, in the line's
// character set (the first batch_used bytes of batch_bytes, which is kept
// at least batch_room long), whether one lives, and how much the line
// takes at once.
struct DoorOutputState {
    std::string batch_bytes;
    std::size_t batch_used = 0;
    bool batching = false;
    std::size_t batch_room = 0;
};

struct MultitaskerState {
    MultitaskerProbe* probe = nullptr;
    MultitaskerKind kind = MultitaskerKind::none;
};

struct SysopAttachState {
    std::string activity = "starting";
    std::string caller_shown;
    // The places to look for doors, with a line said for each refused one.
    std::optional<std::vector<platform::AttachPlace>> places;
};

// The calls the chat door puts in (sysop_keys.hpp, sysop_broadcast.hpp,
// sysop_attach.hpp, serial.hpp).
struct RuntimeHooks {
    void (*sysop_chat)() = nullptr;
    void (*drop_to_dos)() = nullptr;
    void (*broadcast)() = nullptr;
    void (*key_activity)() = nullptr;
    void (*broadcast_deliver)(std::string_view text) = nullptr;
    void (*activity_change)(std::string_view what) = nullptr;
    std::function<void()> drop_file_after_test;
};

struct RuntimeRecords {
    CallerInfo caller_info;
    DoorConfig door_config;
    RuntimeState runtime_state;
    CommandLine command_line;
    Door32Line door32_line;
    AnsiLocalState ansi_local;
    CallerInputState caller_input;
    DoorExitState door_exit;
    DoorOutputState door_output;
    std::int64_t input_last_step_ms = 0;   // door_input's last watchdog step
    std::int64_t hangup_last_look_ms = 0;  // of door_check_hangup
    MultitaskerState multitasker;
    SerialState serial;
    SysopAttachState sysop_attach;
    RuntimeHooks hooks;
};

// Inline, so that the hot paths that reach their state through it pay no
// call across files.
inline RuntimeRecords& runtime_records() {
    static RuntimeRecords records;
    return records;
}

}  // namespace runtime
