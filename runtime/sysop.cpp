#include "runtime/sysop.hpp"

#include "runtime/door_input.hpp"
#include "runtime/drop_to_dos.hpp"
#include "runtime/sysop_broadcast.hpp"
#include "runtime/sysop_chat.hpp"

namespace runtime {

void sysop_functions_install() {
    sysop_chat_hook = sysop_chat;
    drop_to_dos_hook = drop_to_dos;
    broadcast_hook = sysop_broadcast;
}

}  // namespace runtime
