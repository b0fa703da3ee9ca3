// Multitasking hosts. The detection tables are kept as logic over a probe of
// the host, which answers the questions a DOS program would ask. On Linux
// none of the four hosts exists, so the door never probes: the kind stays
// none, and idle time goes back to the system through the blocking wait.
#pragma once

#include <cstdint>

#include "runtime/door.hpp"

namespace runtime {

struct MultitaskerProbe {
    virtual ~MultitaskerProbe() = default;
    // DOS function 2Bh with CX = 4445h, DX = 5351h: the AL that comes back.
    virtual std::uint8_t desqview_al() = 0;
    // INT 2Fh, AX = 1600h: the AL that comes back.
    virtual std::uint8_t windows_al() = 0;
    // DOS function 30h: major (AL) and minor (AH) version.
    virtual std::uint8_t dos_major() = 0;
    virtual std::uint8_t dos_minor() = 0;
    // The host's release call for `kind`.
    virtual void release(MultitaskerKind kind) = 0;
};

MultitaskerKind multitasker_detect(MultitaskerProbe& probe);
void multitasker_release();

}  // namespace runtime
