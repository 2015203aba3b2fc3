/*
 * Runs the two walk functions over a prepared tree of bundles, desktop entries, links and decoys,
 * and compares the exact paths in the order found. Most tests use real files, since links and
 * FIFOs matter; the last one passes a fake file system that can fail single calls. Results are
 * appended to a vector, so each walk here gets a fresh one.
 */
#include "apps/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/fake_fs.h"
#include "support/temp_dir.h"

namespace ferrow::apps {
namespace {

// A failed ASSERT leaves just this helper, not its caller: the failure is recorded, but the
// calling test or SetUp goes on.
void symlink_or_fail(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many of these must not be found: Inner.app lies inside another bundle, .Hidden.app starts
    // with a dot, and D.app is one level too deep for a walk of depth 2.
    for (const char* dir : {"apps/b.app", "apps/A.app/Contents/Inner.app", "apps/Foo.APP", "apps/.Hidden.app",
                            "apps/sub/B.app", "apps/sub/deep/C.app", "apps/sub/deep/deeper/D.app",
                            "apps/sub/deep/deeper/x.desktop.d", "elsewhere/Tool.bundle", "elsewhere/dir/E.app"}) {
      tmp.mkdir(dir);
    }
    tmp.write("apps/file.app");
    tmp.write("apps/x.desktop");
    tmp.write("apps/.h.desktop");
    tmp.write("apps/y.DESKTOP");
    tmp.write("apps/sub/deep/z.desktop");
    tmp.write("apps/sub/deep/deeper/too-deep.desktop");
    tmp.write("elsewhere/file");
    tmp.mkdir("apps/folder.desktop");
    ASSERT_EQ(::mkfifo(tmp.join("apps/fifo.desktop").c_str(), 0600), 0);
    symlink_or_fail(tmp.join("elsewhere/Tool.bundle"), tmp.join("apps/Tool.app"));
    symlink_or_fail(tmp.join("elsewhere/file"), tmp.join("apps/Other.app"));
    symlink_or_fail(tmp.join("elsewhere/dir"), tmp.join("apps/linked"));
    symlink_or_fail(tmp.join("elsewhere/file"), tmp.join("apps/linked.desktop"));
    symlink_or_fail(tmp.join("nowhere"), tmp.join("apps/Dangling.app"));
  }

  testing::TempDir tmp;
};

// With depth 2, sub/deep is still searched but sub/deep/deeper is not. Capitals sort before small
// letters in bytes, so Tool.app precedes b.app. The .app ending matches in either case, and a link
// counts as a bundle if it leads to a folder, which leaves out Other.app and Dangling.app.
TEST_F(WalkTest, FindsBundlesInByteOrderDepthFirst) {
  std::vector<std::string> found;
  walk_for_apps(tmp.join("apps"), 2, found);
  std::vector<std::string> expected;
  for (const char* rel : {"A.app", "Foo.APP", "Tool.app", "b.app", "linked/E.app", "sub/B.app", "sub/deep/C.app"}) {
    expected.push_back(tmp.join("apps/") + rel);
  }
  EXPECT_EQ(found, expected);

  std::vector<std::string> shallow;
  walk_for_apps(tmp.join("apps"), 0, shallow);
  EXPECT_EQ(shallow.size(), 4u);  // the bundles directly in the folder
}

// Bundles have an empty id. Siblings are ordered by name, not by full path, so the contents of
// "linked" come before "linked.desktop". Unlike .app, the ending .desktop must be in small
// letters, so y.DESKTOP is missing.
TEST_F(WalkTest, FindsDesktopEntriesWithTheirIds) {
  std::vector<FoundApp> found;
  walk_for_apps_and_entries(tmp.join("apps"), 2, found);
  std::vector<std::pair<std::string, std::string>> got;
  for (const FoundApp& f : found) got.emplace_back(f.path.substr(tmp.join("apps/").size()), f.desktop_id);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"A.app", ""},
      {"Foo.APP", ""},
      {"Tool.app", ""},
      {"b.app", ""},
      {"linked/E.app", ""},
      {"linked.desktop", "linked.desktop"},  // a link to a regular file
      {"sub/B.app", ""},
      {"sub/deep/C.app", ""},
      {"sub/deep/z.desktop", "sub-deep-z.desktop"},
      {"x.desktop", "x.desktop"},
  };
  EXPECT_EQ(got, expected);
}

// Found paths keep the folder as it was given, without resolving the link, and a trailing slash is
// not doubled.
TEST_F(WalkTest, TheFolderItselfMayBeALink) {
  symlink_or_fail(tmp.join("elsewhere"), tmp.join("via-link"));
  std::vector<std::string> found;
  walk_for_apps(tmp.join("via-link"), 2, found);
  EXPECT_EQ(found, std::vector<std::string>{tmp.join("via-link/dir/E.app")});

  std::vector<std::string> trailing_slash;
  walk_for_apps(tmp.join("elsewhere/"), 2, trailing_slash);
  EXPECT_EQ(trailing_slash, std::vector<std::string>{tmp.join("elsewhere/dir/E.app")});
}

TEST(Walk, UnreadableFoldersAndEntriesArePassedOver) {
  testing::FakeFileSystem fs;
  fs.add_dir("/apps/Good.app");
  fs.add_dir("/apps/Bad.app");
  fs.add_dir("/apps/locked/Inner.app");
  fs.add_dir("/apps/open/Other.app");
  // One error hits a bundle itself and the other the listing of a folder. Each costs just that
  // entry, and the walk goes on to its siblings.
  fs.fail_lstat("/apps/Bad.app", EIO);
  fs.fail_list("/apps/locked", EACCES);
  std::vector<std::string> found;
  walk_for_apps("/apps", 2, found, fs);
  EXPECT_EQ(found, (std::vector<std::string>{"/apps/Good.app", "/apps/open/Other.app"}));

  std::vector<std::string> none;
  walk_for_apps("/missing", 2, none, fs);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace ferrow::apps
