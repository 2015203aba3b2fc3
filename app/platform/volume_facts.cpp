/*
 * Two separate look-ups for a mount: its used space from statvfs, and its UUID as the name of a
 * link in the by-UUID folder. A look-up that fails gives none, not zero.
 */
#include "app/platform/volume_facts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "app/platform/sysfs.h"

namespace ferrow::app {

std::optional<uint64_t> used_bytes(const std::string& mount_point) {
  struct statvfs st{};
  if (::statvfs(mount_point.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

namespace {

std::optional<dev_t> device_number(const std::string& major_minor) {
  unsigned major_no = 0, minor_no = 0;
  char tail = 0;
  // The %c catches trailing text: "8:1" fills two fields and passes, "8:1x" fills three and is
  // refused.
  if (std::sscanf(major_minor.c_str(), "%u:%u%c", &major_no, &minor_no, &tail) != 2) return std::nullopt;
  return makedev(major_no, minor_no);
}

}  // namespace

std::optional<std::string> filesystem_uuid(const MountEntry& mount, const std::string& by_uuid_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto device = device_number(mount.device);
  const fs::path source = mount.source.starts_with('/') ? fs::canonical(mount.source, ec) : fs::path();
  for (const auto& link : sysfs::entries(by_uuid_dir)) {
    const fs::path target = fs::canonical(link, ec);
    // Each canonical() call sets ec anew, so this tests the link alone. A source that did not
    // resolve is left empty, and only the device number can match then.
    if (ec) continue;
    if (!source.empty() && target == source) return link.filename().string();
    struct stat st{};
    if (device && ::stat(target.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == *device) {
      return link.filename().string();
    }
  }
  return std::nullopt;
}

}  // namespace ferrow::app
