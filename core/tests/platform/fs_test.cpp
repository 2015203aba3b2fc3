#include "platform/fs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace ferrow::platform {
namespace {

// The open folder answers for its own entries: a link is not followed, and
// renaming the folder's path away after opening it changes nothing.
TEST(RealOpenDir, AnswersRelativeToTheOpenFolder) {
  testing::TempDir tmp;
  tmp.write("d/file.txt", "abc");
  tmp.mkdir("d/sub");
  ASSERT_EQ(::symlink("sub", tmp.join("d/link").c_str()), 0);
  auto dir = real_fs().open_dir(tmp.join("d"));
  ASSERT_TRUE(dir) << dir.error();
  std::vector<std::string> names = (*dir)->names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file.txt", "link", "sub"}));
  ASSERT_EQ(std::rename(tmp.join("d").c_str(), tmp.join("moved").c_str()), 0);
  struct Case {
    const char* name;
    FileType type;
  };
  for (const Case& c : {Case{"file.txt", FileType::kRegular}, Case{"sub", FileType::kDirectory},
                        Case{"link", FileType::kSymlink}}) {
    auto st = (*dir)->lstat(c.name);
    ASSERT_TRUE(st) << c.name;
    EXPECT_EQ(st->type, c.type) << c.name;
  }
  EXPECT_EQ((*dir)->lstat("file.txt")->size_bytes, 3);
  EXPECT_EQ((*dir)->lstat("gone").error(), ENOENT);
  EXPECT_EQ(real_fs().open_dir(tmp.join("moved/link")).error(), ENOTDIR);  // a link to a folder is not opened
  EXPECT_EQ(real_fs().open_dir(tmp.join("d")).error(), ENOENT);
}

// A listing larger than one read of the folder comes back whole, and an
// empty folder lists nothing (no "." or "..").
TEST(RealFileSystem, ListsLargeAndEmptyFolders) {
  testing::TempDir tmp;
  std::vector<std::string> written;
  for (int i = 0; i < 1500; ++i) {
    written.push_back(std::string(120, 'n') + std::to_string(i));
    tmp.write("big/" + written.back(), "");
  }
  tmp.mkdir("empty");
  auto big = real_fs().list_dir(tmp.join("big"));
  ASSERT_TRUE(big) << big.error();
  std::sort(big->begin(), big->end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(*big, written);
  EXPECT_EQ(real_fs().list_dir(tmp.join("empty")).value(), std::vector<std::string>{});
  EXPECT_EQ(real_fs().list_dir(tmp.join("big/" + written[0])).error(), ENOTDIR);
}

// The system would read such a path only up to the NUL, so a root
// "<folder>\0x" would name <folder> and every path built below it too.
TEST(RealFileSystem, PathsHoldingNulAreRefused) {
  testing::TempDir tmp;
  tmp.write("d/file.txt", "abc");
  const std::string folder = tmp.join("d") + std::string("\0x", 2);
  const std::string file = tmp.join("d/file.txt") + std::string("\0x", 2);
  auto error_of = [](const auto& result) { return result ? 0 : result.error(); };
  const std::vector<std::pair<const char*, int>> calls = {
      {"lstat", error_of(real_fs().lstat(folder))},
      {"stat", error_of(real_fs().stat(folder))},
      {"list_dir", error_of(real_fs().list_dir(folder))},
      {"open_dir", error_of(real_fs().open_dir(folder))},
      {"stat_at", error_of(stat_at(folder, AT_FDCWD, true))},
      {"open_no_follow", error_of(open_no_follow(file))},
      {"open_regular", error_of(open_regular(file))},
  };
  for (const auto& [name, error] : calls) EXPECT_EQ(error, EINVAL) << name;
  auto dir = real_fs().open_dir(tmp.join("d"));
  ASSERT_TRUE(dir);
  EXPECT_EQ(error_of((*dir)->lstat(std::string("file.txt\0x", 10))), EINVAL);
}

}  // namespace
}  // namespace ferrow::platform
