// Proof of life on a node file: a write lock on the whole file, held by the
// door for as long as it runs. The kernel (or the file server, for NFSv4 and
// SMB) drops it when the door ends however it ends, so a file whose lock is
// gone belongs to a door that died without its exit steps. The lock is an
// open-file-description lock, so the door's own other opens of the file do
// not disturb it.
//
// A lock is seen only by doors that reach the file through the same lock
// keeper: two views of one directory (a FUSE mount such as sshfs or bindfs
// beside the directory itself, NFS mounted with nolock) each keep their
// own, and a live door's lock is invisible through the other view. So the
// missing lock of a file counts as a death only where the reader can tell
// that the writer's lock would be visible to it: the writer marks the file
// (an extended attribute, which moves with the inode) with the machine's
// boot and the file's device and inode as the writer saw them; a reader on
// the same boot that sees the same device and inode shares the writer's
// kernel inode and so its locks. Anywhere else (another view, another
// machine, no extended attributes) the file counts as dead only once its
// time of change has stood still for life_stale_ms of the reader's
// watching, as the writer touches it every life_refresh_ms while it waits.
#pragma once

#include <string_view>

namespace platform {

inline constexpr int life_refresh_ms = 30'000;
inline constexpr int life_stale_ms = 180'000;

// Locks the file open on `fd` (for writing) through a descriptor of its
// own that stays open, and marks it; the locks taken before stay held until life_lock_keep_latest. From now
// on the door's waits touch the latest locked file every life_refresh_ms.
// Returns 0 or errno.
int life_lock_take(int fd);
// Releases every lock but the latest: the files they were on have been
// replaced.
void life_lock_keep_latest();
// Releases every lock and closes the files kept open for tests (for a
// test's fresh door).
void life_lock_release_all();
// Whether this door holds a lock, which shows that locks work here.
bool life_lock_held();

// Marks the file open on `fd`: what a door's lock on it leaves for the
// readers that would see the lock. Returns 0 or errno.
int life_mark_write(int fd);

enum class Life { alive, gone, unknown, absent };
// Whether the door of the file `path` (exactly as named) lives: alive when
// some process holds its lock, or when its lock could be invisible here
// and the file was touched lately; unknown where locks cannot be tested or
// no descriptor was to be had; absent where the file cannot be opened for
// reading.
Life life_lock_test(std::string_view path);

}  // namespace platform
