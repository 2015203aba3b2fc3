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

// A drive swapped at the same place (also under the id the old one had),
// and a mount moved elsewhere (which keeps its ids), are each one unmount
// and one mount.
TEST(MountTableTest, DiffsByMountIdPlaceAndUniqueId) {
  auto m = [](int id, std::string point, uint64_t unique) {
    return MountEntry{id, 1, "8:17", "/", std::move(point), "ext4", "/dev/sdb1", unique};
  };
  const std::vector<MountEntry> before = {m(1, "/", 1),         m(40, "/media/usb", 40), m(41, "/mnt/share", 41),
                                          m(42, "/tmp/stage", 42), m(43, "/media/stick", 43)};
  const std::vector<MountEntry> after = {m(1, "/", 1),       m(41, "/mnt/share", 41),
                                         m(42, "/home/ann/mnt2", 42), m(43, "/media/stick", 60),
                                         m(52, "/media/usb", 52)};
  const auto change = diff_mounts(before, after);
  auto points = [](const std::vector<MountEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(std::to_string(e.unique) + " " + e.mountPoint);
    return out;
  };
  EXPECT_EQ(points(change.added), (std::vector<std::string>{"42 /home/ann/mnt2", "60 /media/stick", "52 /media/usb"}));
  EXPECT_EQ(points(change.removed), (std::vector<std::string>{"40 /media/usb", "42 /tmp/stage", "43 /media/stick"}));
  EXPECT_TRUE(diff_mounts(after, after).added.empty());
  EXPECT_TRUE(diff_mounts(after, after).removed.empty());
}

}  // namespace
}  // namespace ferrow::app
