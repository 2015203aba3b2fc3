// The index's own storage in trouble, as a user meets it: the disk holding
// the index fills up during the first scan and during content indexing, then
// space comes back; and the index is garbage when Ferrow starts. The full
// disk is a small tmpfs over the index's folder, mounted in a private mount
// namespace. The harness (process_harness.h) says how the rest is driven.
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/tests/process/process_harness.h"
#include "app/tests/support/namespaces.h"

namespace ferrow::app::process {
namespace {

using testing::expectPassesInNamespaces;
using testing::inNamespaceChild;
using testing::skipInNamespace;

const std::string kDiskFull = "The disk holding the index is full";

// Writes zeros to `file` until `bytes` are written or the disk is full;
// false when the file could not be made.
bool fill(const fs::path& file, uint64_t bytes = UINT64_MAX) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(64 * 1024, 0);
  for (uint64_t written = 0; written < bytes;) {
    const ssize_t n = ::write(fd, block.data(), std::min<uint64_t>(block.size(), bytes - written));
    if (n <= 0) break;  // ENOSPC: the disk is full
    written += static_cast<uint64_t>(n);
  }
  ::close(fd);
  return true;
}

// A document of about 120 KB of words found nowhere else, and `marker`:
// enough that the contents of a few of them do not fit where their names do.
std::string wordsOnlyIn(int document, const std::string& marker) {
  std::string text = marker + "\n";
  for (uint64_t j = 0; j < 15000; ++j) {
    // A bijection modulo 26^7 (the factor is prime to 26): no word repeats.
    uint64_t n = ((static_cast<uint64_t>(document) * 15000 + j) * 2654435761ull) % 8031810176ull;
    for (int k = 0; k < 7; ++k, n /= 26) text += static_cast<char>('a' + n % 26);
    text += (j % 12 == 11) ? '\n' : ' ';
  }
  return text;
}

class StorageFaultsTest : public ProcessTest {};

// The first scan meets a full disk: the launcher says so, and once some room
// comes back the scan is run again and the names are found. Their contents
// do not fit: the documents stay pending (none blamed for the disk) and the
// launcher keeps saying the disk is full. With all the room back every
// document's contents are found.
TEST_F(StorageFaultsTest, AFullDiskHoldsTheFirstScanAndTheContentsUntilSpaceComesBackThenEveryDocumentIsFound) {
  if (!inNamespaceChild()) return expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  const fs::path folder = user.index().parent_path();
  fs::create_directories(folder);
  if (::mount("ferrow-test", folder.c_str(), "tmpfs", 0, "size=24m,mode=0700") != 0) {
    skipInNamespace("tmpfs cannot be mounted in a user namespace here");
    GTEST_SKIP();
  }
  constexpr int kLedgers = 10;
  for (int i = 0; i < kLedgers; ++i) {
    user.write("Ledgers/ledger-" + std::to_string(i) + ".txt", wordsOnlyIn(i, "walrus" + std::to_string(i)));
  }
  // Written again, so the newest, whose contents are read first: they fit.
  user.write("Documents/harbour-plan.txt", "Moorings for the autumn regatta, booked with the quartermaster.\n");

  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(onboardingShown(ferrow));  // the index is open; nothing is indexed yet
  ASSERT_TRUE(eventually([] { return shows(accessibleTree(), "push button", "Get Started"); }, kStartTimeout));
  // Room for the names, then none at all.
  const fs::path kept = folder / "filler-kept";
  const fs::path freed = folder / "filler-freed-first";
  ASSERT_TRUE(fill(kept, std::max<int64_t>(0, static_cast<int64_t>(fs::space(folder).available) - (512 << 10))));
  ASSERT_TRUE(fill(freed));
  ASSERT_LT(fs::space(folder).available, 8192u);

  focusWindow(kWelcome);
  key("Return");  // "Get Started": the first scan starts on a full disk
  key("ctrl+alt+space");
  EXPECT_TRUE(eventually([] { return shows(accessibleTree(), "label", kDiskFull); }, kIndexTimeout))
      << "the launcher did not say that the disk is full";
  screenshot("storage-full-during-the-first-scan");
  EXPECT_FALSE(scanRecorded(user)) << "a scan that failed was recorded as complete";

  fs::remove(freed);
  const auto names_found = [&] {
    Index index(user.index());
    for (int i = 0; i < kLedgers; ++i) {
      if (!index.holds("ledger-" + std::to_string(i) + ".txt")) return false;
    }
    return true;
  };
  ASSERT_TRUE(eventually([&] { return scanRecorded(user) && names_found(); }, kIndexTimeout))
      << "the scan was not run again once there was room";
  // Some contents were read into the room there was; the rest stay pending.
  ASSERT_TRUE(eventually(
      [&] {
        const Index index(user.index());
        return index.countContent(1) > 0 && index.countContent(0) > 0;
      },
      kIndexTimeout))
      << "content indexing did not run into the full disk";
  EXPECT_TRUE(eventually([] { return shows(accessibleTree(), "label", kDiskFull); }, kIndexTimeout));
  EXPECT_EQ(Index(user.index()).countContent(3), 0) << "documents were blamed for the full disk";
  screenshot("storage-full-during-content-indexing");

  fs::remove(kept);
  EXPECT_TRUE(eventually([&] { return Index(user.index()).contentsDone(); }, kIndexTimeout));
  EXPECT_EQ(Index(user.index()).countContent(3), 0);
  type("walrus7");  // only inside one document
  EXPECT_TRUE(eventually([] { return columnLists(accessibleTree(), "File contents", "ledger-7.txt"); },
                         kStartTimeout));
  EXPECT_FALSE(shows(accessibleTree(), "label", kDiskFull)) << "the trouble is still told with room back";
  screenshot("storage-space-back");
  endWithSigterm(ferrow);
}

// An index that is not one at all: the alert offers to rebuild it, Return
// takes that offer, the file is kept beside the new index, which fills.
TEST_F(StorageFaultsTest, AGarbageIndexAtLaunchIsMovedAsideByTheAlertsDefaultButtonAndANewOneFills) {
  user.welcomeDone();
  fs::create_directories(user.index().parent_path());
  std::ofstream(user.index()) << std::string(16 << 10, '\x5a');
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(eventually(
      [] {
        const Tree tree = accessibleTree();
        return shows(tree, "label", "Ferrow cannot open its index") && shows(tree, "push button", "Rebuild Index") &&
               shows(tree, "push button", "Quit");
      },
      kStartTimeout))
      << "no alert offered to rebuild the index";
  screenshot("storage-damaged-index-alert");
  focusWindow("Ferrow");
  key("Return");
  EXPECT_TRUE(eventually([&] { return fs::exists(user.index().string() + ".damaged"); }, kStartTimeout));
  EXPECT_TRUE(eventually([&] { return scanRecorded(user) && Index(user.index()).holds("harbour-plan.txt"); },
                         kIndexTimeout));
  EXPECT_TRUE(ferrow.running());
  endWithSigterm(ferrow);
}

}  // namespace
}  // namespace ferrow::app::process
