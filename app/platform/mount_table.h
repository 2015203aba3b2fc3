// The mount table as /proc/self/mountinfo gives it, and the difference
// between two readings. Mount ids tell mounts apart, so a drive swapped at
// the same place is one unmount and one mount.
#pragma once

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
