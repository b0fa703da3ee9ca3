/*
 * Raises the soft descriptor limit, remembers the earlier value in soft_before so that it can be
 * put back, and sizes caches from the limit in force.
 */
#include "platform/descriptors.hpp"

#include <sys/resource.h>

#include <cerrno>

#include "platform/records.hpp"

namespace platform {

namespace {
rlim_t& soft_before = platform_records().soft_limit_before;
}  // namespace

void descriptors_raise_limit() {
    struct rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == r.rlim_max) return;
    // An unlimited hard limit is no number the kernel takes for the soft one.
    const rlim_t was = r.rlim_cur;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? 65536 : r.rlim_max;
    if (r.rlim_cur > was && ::setrlimit(RLIMIT_NOFILE, &r) == 0) soft_before = was;
}

void descriptors_restore_limit() {
    struct rlimit r {};
    // Zero stands for no raise, so there is nothing to undo.
    if (soft_before == 0 || ::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    r.rlim_cur = soft_before;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

int descriptors_cache_cap() {
    struct rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
    // A soft limit of 1024 gives 256 below; beyond 1 << 20 the answer stays at a quarter of that.
    if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > 1 << 20) return 1 << 18;
    return static_cast<int>(r.rlim_cur / 4);
}

bool descriptors_exhausted(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace platform
