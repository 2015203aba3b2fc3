#include "app/platform/mount_monitor.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "app/platform/serial_queue.h"
#include "app/tests/support/namespaces.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

// Mounts a tmpfs in a mount namespace of its own, so the host sees nothing.
TEST(ProcMountMonitorTest, AMountAndItsUnmountInAPrivateNamespaceAreSeen) {
  if (!testing::inNamespaceChild()) {
    return testing::expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  }
  ferrow::testing::TempDir dir;
  const std::string point = dir.mkdir("my disk");
  SerialQueue queue("mount-test");
  std::mutex mu;
  std::condition_variable cv;
  std::vector<MountChange> changes;
  auto monitor = std::make_unique<ProcMountMonitor>();
  const auto table = monitor->start(queue, [&](MountChange change) {
    std::lock_guard lock(mu);
    changes.push_back(std::move(change));
    cv.notify_all();
  });
  EXPECT_FALSE(table.empty());

  if (::mount("ferrow-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
    testing::skipInNamespace("tmpfs cannot be mounted in a user namespace here");
    queue.sync([&] { monitor.reset(); });
    GTEST_SKIP();
  }
  auto wait_for = [&](auto pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& c : changes) {
        if (pred(c)) return true;
      }
      return false;
    });
  };
  int id = 0;
  ASSERT_TRUE(wait_for([&](const MountChange& c) {
    for (const auto& m : c.added) {
      if (m.mountPoint == point && m.fsType == "tmpfs" && m.source == "ferrow-test") id = m.id;
    }
    return id != 0;
  }));
  // Moved elsewhere, the mount keeps its id: seen gone from its old place
  // and come at the new one.
  const std::string moved = dir.mkdir("moved here");
  ASSERT_EQ(::mount(point.c_str(), moved.c_str(), nullptr, MS_MOVE, nullptr), 0);
  EXPECT_TRUE(wait_for([&](const MountChange& c) {
    auto at = [&](const std::vector<MountEntry>& list, const std::string& where) {
      return std::ranges::any_of(list, [&](const MountEntry& m) { return m.id == id && m.mountPoint == where; });
    };
    return at(c.removed, point) && at(c.added, moved);
  }));
  // Swapped at once for another, which may take the freed id: the monitor
  // may read the table only after both, and still sees the swap.
  uint64_t first = 0;
  ASSERT_TRUE(wait_for([&](const MountChange& c) {
    for (const auto& m : c.added) {
      if (m.mountPoint == moved) first = m.unique;
    }
    return first != 0;
  }));
  ASSERT_EQ(::umount(moved.c_str()), 0);
  ASSERT_EQ(::mount("ferrow-test-2", moved.c_str(), "tmpfs", 0, "size=1m"), 0);
  EXPECT_TRUE(wait_for([&](const MountChange& c) {
    return std::ranges::any_of(c.added, [&](const MountEntry& m) {
      return m.mountPoint == moved && m.source == "ferrow-test-2" && m.unique != first;
    });
  }));
  EXPECT_TRUE(wait_for([&](const MountChange& c) {
    return std::ranges::any_of(c.removed, [&](const MountEntry& m) { return m.unique == first; });
  }));
  ASSERT_EQ(::umount(moved.c_str()), 0);
  queue.sync([&] { monitor.reset(); });
}

}  // namespace
}  // namespace ferrow::app
