/*
 * Asks a probe for each known host in turn and records the first that answers, with the probe
 * itself, in the shared runtime records. multitasker_release later goes through that record, so
 * the probe must outlive the last release.
 */
#include "runtime/multitasker.hpp"

#include "runtime/records.hpp"

namespace runtime {

namespace {
using Test = bool (*)(MultitaskerProbe&);

bool desqview(MultitaskerProbe& p) { return p.desqview_al() != 0xFF; }
bool windows_enhanced(MultitaskerProbe& p) {
    const std::uint8_t al = p.windows_al();
    return al != 0x00 && al != 0x01 && al != 0x02 && al != 0x80;
}
bool os2_old(MultitaskerProbe& p) { return p.dos_major() >= 20 && p.dos_minor() < 10; }
// Splits on the minor version: 20.10 lands here, 20.0 in os2_old.
bool os2_new(MultitaskerProbe& p) { return p.dos_major() >= 20 && p.dos_minor() >= 10; }

// Indexed by kind; the order decides between hosts that would both answer.
constexpr Test presence_tests[] = {nullptr, desqview, windows_enhanced, os2_old, os2_new};

MultitaskerProbe*& recorded_probe = runtime_records().multitasker.probe;
MultitaskerKind& recorded = runtime_records().multitasker.kind;
}  // namespace

MultitaskerKind multitasker_detect(MultitaskerProbe& probe) {
    recorded_probe = &probe;
    // Cleared first, so a new detection that finds nothing leaves no earlier kind behind.
    recorded = MultitaskerKind::none;
    // Starts at 1 because entry 0 is a null pointer.
    for (std::uint16_t k = 1; k <= 4; ++k) {
        if (presence_tests[k](probe)) {
            recorded = static_cast<MultitaskerKind>(k);
            break;
        }
    }
    return recorded;
}

void multitasker_release() {
    if (recorded != MultitaskerKind::none && recorded_probe) recorded_probe->release(recorded);
}

}  // namespace runtime
