/*
 * Tests which folders are asked for and how access to them is requested. The cloud drive's
 * presence is tried on the real disk and must show equally in the folder list and in the default
 * roots. The request lists folders on a pool executor and reports back on the main one, both run
 * by hand so each step can be checked. The settings pages are tried one after another, driven by
 * the answers of a fake opener.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "app/platform/environment.h"
#include "app/shell/app_settings.h"
#include "app/shell/folder_access.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_url_opener.h"
#include "app/tests/support/manual_executor.h"
#include "support/fake_fs.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The test's own HOME, on the real disk.
TEST(FolderAccessTest, TheCloudDriveCountsOnlyWhenAFolderIsThere) {
  // HOME has to be a folder of the test's own, because Library under it is removed before each row
  // and at the end.
  const std::string home = Environment().home();
  const fs::path drive = ICloudDrive::path();
  ASSERT_EQ(drive, fs::path(home) / "Library/Mobile Documents/com~apple~CloudDocs");
  const Texts usual = {home + "/Desktop", home + "/Documents", home + "/Downloads", home + "/Music",
                       home + "/Movies"};
  struct Case {
    const char* what;
    std::function<void()> make;
    bool present;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a folder", [&] { fs::create_directories(drive); }, true},
      {"a file", [&] {
         fs::create_directories(drive.parent_path());
         std::ofstream(drive) << "x";
       },
       false},
      {"a link to a folder", [&] {
         fs::create_directories(drive.parent_path());
         fs::create_directories(fs::path(home) / "elsewhere");
         fs::create_directory_symlink(fs::path(home) / "elsewhere", drive);
       },
       true},
      {"a dangling link", [&] {
         fs::create_directories(drive.parent_path());
         fs::create_directory_symlink(fs::path(home) / "gone", drive);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts without a drive, so a file or link from the row before can't decide the
    // result.
    fs::remove_all(fs::path(home) / "Library");
    c.make();
    Texts folders = usual, roots = {home};
    if (c.present) {
      // The drive comes last in both lists, and their order is part of the comparison.
      folders.push_back(drive);
      roots.push_back(drive);
    }
    EXPECT_EQ(ICloudDrive::pathIfPresent(), c.present ? std::optional<std::string>(drive) : std::nullopt);
    EXPECT_EQ(FolderAccess::folders(), folders);
    testing::FakeDefaultsStore store;
    // The store is new and empty, so these are the default roots.
    EXPECT_EQ(AppSettings(store).roots(), roots);
  }
  fs::remove_all(fs::path(home) / "Library");
}

// Records the folders listed, from whichever thread lists them.
class ListingLog final : public platform::FileSystem {
 public:
  explicit ListingLog(const platform::FileSystem& inner) : inner_(inner) {}
  platform::OsResult<platform::FileStatus> lstat(const std::string& path) const override { return inner_.lstat(path); }
  platform::OsResult<platform::FileStatus> stat(const std::string& path) const override { return inner_.stat(path); }
  platform::OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    // Held during the inner listing as well, so calls from several threads run one at a time and
    // the log has the order in which the disk was read.
    std::lock_guard lock(mu_);
    // Recorded before the attempt, so a folder that can't be listed is in the log too.
    listed_.push_back(path);
    return inner_.list_dir(path);
  }
  // Returns a copy made under the lock, which stays valid while other threads go on listing.
  Texts listed() const {
    std::lock_guard lock(mu_);
    return listed_;
  }

 private:
  const platform::FileSystem& inner_;
  mutable std::mutex mu_;
  // Mutable, like the mutex, because list_dir() is const in the interface and still has to record.
  mutable Texts listed_;
};

TEST(FolderAccessTest, RequestAllListsEveryFolderPastFailuresThenReportsBack) {
  const std::string home = Environment().home();
  ::ferrow::testing::FakeFileSystem disk;
  // No Desktop; Documents refuses; the rest and the cloud drive are there.
  disk.add_dir(home + "/Documents");
  // Two kinds of failure come first in the list, a missing folder and a refused one, so stopping
  // at either would leave the later folders out of the log.
  disk.fail_list(home + "/Documents", EACCES);
  for (const char* name : {"/Downloads", "/Music", "/Movies"}) disk.add_dir(home + name);
  disk.add_dir(ICloudDrive::path());
  ListingLog log(disk);

  testing::ManualExecutor pool, main;
  bool done = false;
  FolderAccess::requestAll(pool, main, [&] { done = true; }, log);
  EXPECT_TRUE(log.listed().empty()) << "nothing is listed on the caller's thread";

  pool.runUntilIdle();
  EXPECT_EQ(log.listed(), FolderAccess::folders(disk));
  // Five usual folders and the cloud drive. The count makes sure the comparison above isn't
  // between two lists that both lack the drive.
  EXPECT_EQ(log.listed().size(), 6u);
  EXPECT_FALSE(done) << "the continuation runs where it was asked to";
  main.runUntilIdle();
  EXPECT_TRUE(done);
}

TEST(FolderAccessTest, OpenSettingsTriesTheOlderPageOnlyAfterTheNewerFailed) {
  const std::string newer = "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles";
  const std::string older = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
  EXPECT_TRUE(FullDiskAccess::isGranted());

  testing::FakeUrlOpener opens_first;
  FullDiskAccess::openSettings(opens_first);
  EXPECT_EQ(opens_first.opened(), Texts{newer});
  // Completes the first request without an error, which counts as success.
  opens_first.complete(0);
  EXPECT_EQ(opens_first.opened(), Texts{newer}) << "stops at the first success";

  testing::FakeUrlOpener opens_none;
  FullDiskAccess::openSettings(opens_none);
  EXPECT_EQ(opens_none.opened(), Texts{newer}) << "waits for the first answer";
  // Only this failure may bring the second page; until then just one request is open.
  opens_none.complete(0, UrlOpenError{.noApplication = true, .message = "no handler"});
  EXPECT_EQ(opens_none.opened(), (Texts{newer, older}));
  opens_none.complete(1, UrlOpenError{.noApplication = true, .message = "no handler"});
  EXPECT_EQ(opens_none.opened(), (Texts{newer, older})) << "nothing after the last page";
}

}  // namespace
}  // namespace ferrow::app
