// Opening files that outside input names (a path in the index, an icon path
// in a desktop entry) without ever blocking or reading what is not a plain
// file: a FIFO, a device or a socket is never opened, and what is opened is
// checked again on the descriptor, so a swap between the two looks is caught.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace ferrow::app {

struct RegularFile {
  platform::UniqueFd fd;  // read-only, non-blocking, close-on-exec
  int64_t size_bytes = 0;
  int64_t mtime_secs = 0;
};

// The regular file at `path` (links followed), opened; nothing when the path
// is missing, unreadable or anything but a regular file.
std::optional<RegularFile> open_regular_file(const std::string& path);

// The whole content of the regular file at `path` when it holds at most
// `max_bytes`; nothing otherwise.
std::optional<std::string> read_small_regular_file(const std::string& path, uint64_t max_bytes);

}  // namespace ferrow::app
