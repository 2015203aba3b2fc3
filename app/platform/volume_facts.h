// Facts about a mounted volume that the volume watcher needs beyond the
// mount table: the space its files use and the file system's UUID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/mount_table.h"

namespace ferrow::app {

// (f_blocks - f_bfree) * f_frsize from statvfs; none when it fails. May
// block for as long as the file system does (a network share that went
// away): call it off the main thread.
std::optional<uint64_t> used_bytes(const std::string& mount_point);

// The UUID under which `by_uuid_dir` names the mount's device (a link whose
// target is the mount's source, or the block device with its major:minor);
// none for file systems without one there (network shares, tmpfs).
std::optional<std::string> filesystem_uuid(const MountEntry& mount,
                                           const std::string& by_uuid_dir = "/dev/disk/by-uuid");

}  // namespace ferrow::app
