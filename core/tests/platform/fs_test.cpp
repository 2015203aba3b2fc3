#include "platform/fs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ferrow::platform
