// The door's open descriptors. What it keeps open for speed (presence files
// tested before, sockets connected to bells) is a cache: each such cache
// keeps at most descriptors_cache_cap of them and opens per use beyond
// that, so that the door never runs out while it can still work.
#pragma once

namespace platform {

// Raises the soft limit of open descriptors to the hard one (at start).
void descriptors_raise_limit();
// Puts back the soft limit the door was started with, for a program the
// door starts (the sysop's shell), which should not inherit the raise.
void descriptors_restore_limit();
// How many descriptors one cache may keep open now: a quarter of the soft
// limit, so that the two caches together leave half of it to everything
// else (the caller's line, the console, viewers, the files of one step).
int descriptors_cache_cap();
// Whether `error` means that no descriptor was to be had (EMFILE, ENFILE).
bool descriptors_exhausted(int error);

}  // namespace platform
