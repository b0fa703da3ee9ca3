#include "runtime/reset.hpp"

#include "platform/reset.hpp"
#include "runtime/records.hpp"
#include "runtime/serial.hpp"

namespace runtime {

void runtime_reset() {
    serial_attach(nullptr);  // the line out of the wait, the port's own closed
    runtime_records() = RuntimeRecords{};
    platform::platform_reset();
}

}  // namespace runtime
