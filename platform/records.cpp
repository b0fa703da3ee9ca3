#include "platform/records.hpp"

namespace platform {

PlatformRecords& platform_records() {
    static PlatformRecords records;
    return records;
}

LocalConsole& console() { return platform_records().console; }

}  // namespace platform
