// Desktop entries of the application catalogue, read for launching and for
// their icon. Read as a regular file of at most 1 MiB: a FIFO, device or
// huge file named like an entry is never opened as one. Any thread.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace ferrow::app {

inline constexpr uint64_t kMaxDesktopEntryBytes = 1 << 20;

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// The entry at `path` as a key file; nothing when it cannot be read or parsed.
KeyFilePtr load_desktop_entry(const std::string& path);

// The entry's Icon value, when it has a non-empty one.
std::optional<std::string> desktop_entry_icon(const std::string& path);

}  // namespace ferrow::app
