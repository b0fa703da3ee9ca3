// The wait's record: its sources and its duties. It lives in the platform's
// records.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct WaitSource {
    int fd;
    bool (*drain)(int);
    bool out = false;
};

struct WaitDuty {
    int period_ms;
    void (*run)();
    std::int64_t due_ms;
};

struct WaitState {
    std::vector<WaitSource> sources;
    std::vector<WaitDuty> duties;
};

}  // namespace platform
