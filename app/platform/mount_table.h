// The mount table as /proc/self/mountinfo gives it, and the difference
// between two readings. A mount is its id, its mount point and its unique
// id: a drive swapped at the same place is one unmount and one mount (also
// when the new mount took the old one's id), and so is a mount moved to
// another place, which keeps its ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::app {

struct MountEntry {
  int id = 0;
  int parent = 0;
  std::string device;      // "major:minor" of the mounted file system
  std::string root;        // the folder of the file system mounted here
  std::string mountPoint;  // unescaped
  std::string fsType;
  std::string source;      // unescaped; "/dev/sdb1", "server:/export", ...
  // The kernel's mount id that is never reused, of the mount seen at the
  // mount point (the top one where mounts are stacked); 0 where the kernel
  // gives none. The id above is freed at an unmount and often taken again
  // by the next mount, at the same place.
  uint64_t unique = 0;

  bool operator==(const MountEntry&) const = default;
};

// One entry per well-formed line, in order; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// Undoes the kernel's octal escapes of space, tab, line feed and backslash
// (\040 \011 \012 \134); any other backslash stays.
std::string unescape_mount_field(std::string_view field);

struct MountChange {
  std::vector<MountEntry> added;    // in the order of the new table
  std::vector<MountEntry> removed;  // in the order of the old table
};
MountChange diff_mounts(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after);

}  // namespace ferrow::app
