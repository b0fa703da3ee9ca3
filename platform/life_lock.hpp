// Proof of life on a node file: a write lock on the whole file, held by the
// door for as long as it runs. The kernel (or the file server, for NFSv4 and
// SMB) drops it when the door ends however it ends, so a file whose lock is
// gone belongs to a door that died without its exit steps. The lock is an
// open-file-description lock, so the door's own other opens of the file do
// not disturb it.
#pragma once

#include <string_view>

namespace platform {

// Locks the file open on `fd` (for writing) through a descriptor of its
// own that stays open; the locks taken before stay held until
// life_lock_keep_latest. Returns 0 or errno.
int life_lock_take(int fd);
// Releases every lock but the latest: the files they were on have been
// replaced.
void life_lock_keep_latest();
// Releases every lock and closes the files kept open for tests (for a
// test's fresh door).
void life_lock_release_all();
// Whether this door holds a lock, which shows that locks work here.
bool life_lock_held();

enum class Life { alive, gone, unknown, absent };
// Whether some process holds the lock of the file `path` (exactly as
// named); unknown where locks cannot be tested, absent where the file
// cannot be opened for reading.
Life life_lock_test(std::string_view path);

}  // namespace platform
