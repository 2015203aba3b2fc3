#include "app/platform/mount_table.h"

#include <gtest/gtest.h>

namespace ferrow::app {
namespace {

TEST(MountTableTest, ParsesFieldsAndUndoesTheKernelsEscapes) {
  const std::string text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "95 22 8:17 / /media/ann/My\\040Disk\\011tab rw,nosuid shared:50 master:3 - exfat /dev/sdb1 rw\n"
      "96 22 0:50 /sub /mnt/back\\134slash\\012line rw - nfs4 server:/a\\040b rw,vers=4.2\n"
      "97 22 0:51 / /mnt/odd\\041escape rw - tmpfs none rw\n";
  const auto mounts = parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0], (MountEntry{22, 1, "8:2", "/", "/", "ext4", "/dev/sda2"}));
  EXPECT_EQ(mounts[1].mountPoint, "/media/ann/My Disk\ttab");
  EXPECT_EQ(mounts[1].fsType, "exfat");  // after any number of optional fields
  EXPECT_EQ(mounts[2], (MountEntry{96, 22, "0:50", "/sub", "/mnt/back\\slash\nline", "nfs4", "server:/a b"}));
  EXPECT_EQ(mounts[3].mountPoint, "/mnt/odd\\041escape");  // not one of the four: kept
}

TEST(MountTableTest, SkipsMalformedLines) {
  const std::string text =
      "\n"
      "garbage\n"
      "x 1 8:1 / /a rw - ext4 /dev/a rw\n"             // id not a number
      "30 1 81 / /b rw - ext4 /dev/b rw\n"             // device without ':'
      "31 1 8:1 / /c rw shared:1 ext4 /dev/c rw\n"     // no separator
      "32 1 8:1 / /d rw -\n"                           // nothing after it
      "33 1 8:1 / relative rw - ext4 /dev/e rw\n"      // mount point not absolute
      "34 1 8:1 / /ok rw - ext4 /dev/ok rw\n"
      "35 1 8:1 / /last rw - ext4 /dev/last rw";       // no final line feed
  const auto mounts = parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountPoint, "/ok");
  EXPECT_EQ(mounts[1].mountPoint, "/last");
}

TEST(MountTableTest, DiffsByMountIdSoASwappedDriveIsAnUnmountAndAMount) {
  const std::vector<MountEntry> before = {{1, 0, "8:1", "/", "/", "ext4", "/dev/sda1"},
                                          {40, 1, "8:17", "/", "/media/usb", "vfat", "/dev/sdb1"},
                                          {41, 1, "0:60", "/", "/mnt/share", "cifs", "//h/s"}};
  const std::vector<MountEntry> after = {{1, 0, "8:1", "/", "/", "ext4", "/dev/sda1"},
                                         {41, 1, "0:60", "/", "/mnt/share", "cifs", "//h/s"},
                                         {52, 1, "8:33", "/", "/media/usb", "exfat", "/dev/sdc1"}};
  const auto change = diff_mounts(before, after);
  ASSERT_EQ(change.added.size(), 1u);
  ASSERT_EQ(change.removed.size(), 1u);
  EXPECT_EQ(change.added[0].id, 52);
  EXPECT_EQ(change.removed[0].id, 40);
  EXPECT_TRUE(diff_mounts(after, after).added.empty());
}

}  // namespace
}  // namespace ferrow::app
