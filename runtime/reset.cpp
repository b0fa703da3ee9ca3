#include "runtime/reset.hpp"

#include "platform/reset.hpp"
#include "runtime/ansi_local.hpp"
#include "runtime/door.hpp"
#include "runtime/door_exit.hpp"
#include "runtime/door_input.hpp"
#include "runtime/drop_file_common.hpp"
#include "runtime/drop_files.hpp"
#include "runtime/serial.hpp"
#include "runtime/sysop_attach.hpp"

namespace runtime {

void runtime_reset() {
    serial_attach(nullptr);  // the port, its hooks and waits
    serial_line_label.clear();
    door32_line = Door32Line{};
    drop_file_after_test = nullptr;
    caller_info = CallerInfo{};
    door_config = DoorConfig{};
    runtime_state = RuntimeState{};
    command_line = CommandLine{};
    ansi_local_state() = AnsiLocalState{};
    door_exit_reset();
    door_input_reset();
    sysop_chat_hook = nullptr;
    drop_to_dos_hook = nullptr;
    broadcast_hook = nullptr;
    key_activity_hook = nullptr;
    door_set_activity("starting");
    platform::platform_reset();
}

}  // namespace runtime
