// Positioned reads: a piece of a file from a given byte on, for files of
// fixed-size records and for readers that must not take more than a bound.
// Names are resolved like every other path (exact, then by letter case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace platform {

// Opens `path` (read-only, or asking for reading and writing), reads up to
// `max` bytes from byte `offset` on into `out`, and closes it. Fewer bytes
// than asked for mean the file ended; a negative offset reads nothing.
ReadResult read_at(std::string_view path, std::int64_t offset, std::size_t max, std::string& out, bool read_write,
                   FileKind kind = FileKind::any);

// Record `index` (counting from 0) of a file of `size`-byte records, opened
// for reading and writing. A record that cannot be read whole (a negative
// index, or one at or beyond the end) is a read error.
ReadResult read_record(std::string_view path, std::size_t size, std::int64_t index, std::string& record);

}  // namespace platform
