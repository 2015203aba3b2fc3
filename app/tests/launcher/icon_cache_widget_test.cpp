/*
 * Checks how result rows share icons. A row is reduced to a key, and the provider is asked once
 * per distinct key, so the key rules decide which rows look alike. One test pins those rules, the
 * other counts the fetches for a mixed list of rows.
 */
#include "app/launcher/icon_cache.h"

#include <gtest/gtest.h>

#include "app/tests/support/counting_icon_provider.h"

namespace ferrow::app {
namespace {

ResultItem item(ColumnID column, std::string path, bool is_dir = false) {
  ResultItem it;
  it.column = column;
  it.path = std::move(path);
  it.isDir = is_dir;
  return it;
}

TEST(IconCacheTest, Keys) {
  struct Case {
    ResultItem item;
    std::string key;
  };
  // Outside the apps column a .app folder or a .desktop file is still keyed by its full path, and
  // other folders share one key. A file takes the lower-cased text after the last dot of its own
  // name, so .bashrc gives bashrc, while no dot or a trailing one gives an empty extension.
  const Case cases[] = {
      {item(ColumnID::apps, "/usr/share/applications/editor.desktop"), "path:/usr/share/applications/editor.desktop"},
      {item(ColumnID::apps, "/opt/Tool"), "path:/opt/Tool"},  // the column decides, not the suffix
      {item(ColumnID::names, "/home/me/Tool.app", true), "path:/home/me/Tool.app"},
      {item(ColumnID::contents, "/home/me/evil.desktop"), "path:/home/me/evil.desktop"},
      {item(ColumnID::names, "/home/me/Tool.APP", true), "dir"},  // the suffix is case-sensitive
      {item(ColumnID::names, "/home/me/photos.d", true), "dir"},
      {item(ColumnID::names, "/home/me/Report.PDF"), "ext:pdf"},
      {item(ColumnID::contents, "/home/me/a.tar.gz"), "ext:gz"},
      {item(ColumnID::names, "/home/me/.bashrc"), "ext:bashrc"},
      {item(ColumnID::names, "/home/me/Makefile"), "ext:"},
      {item(ColumnID::names, "/home/me/v1.2/README"), "ext:"},  // a dot in a folder is no extension
      {item(ColumnID::names, "/home/me/trailing."), "ext:"},
      {item(ColumnID::names, "/home/me/Ünïcode.ÄÖ"), "ext:äö"},
  };
  for (const auto& c : cases) EXPECT_EQ(IconCache::keyFor(c.item), c.key) << c.item.path;
}

TEST(IconCacheTest, FetchesOncePerKeyAndRendersAtRowSize) {
  testing::CountingIconProvider provider;
  IconCache cache(provider, 2.0);
  const ResultItem items[] = {
      item(ColumnID::names, "/a/x.PDF"),       item(ColumnID::contents, "/b/y.pdf"),
      item(ColumnID::names, "/a/one", true),   item(ColumnID::names, "/b/two", true),
      item(ColumnID::names, "/a/Makefile"),    item(ColumnID::names, "/b/LICENSE"),
      item(ColumnID::apps, "/apps/e.desktop"), item(ColumnID::apps, "/apps/e.desktop"),
      item(ColumnID::apps, "/moved/e.desktop"),
  };
  for (const auto& it : items) {
    const QPixmap icon = cache.icon(it);
    ASSERT_FALSE(icon.isNull()) << it.path;
    // At a ratio of 2.0, 28 logical units a side means 56 device pixels.
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(28, 28));
    EXPECT_EQ(icon.devicePixelRatio(), 2.0);
  }
  // Nine rows make five keys: x.PDF and y.pdf share one across columns, while the two e.desktop
  // paths stay apart. Comparing the whole map also catches a fetch for an unexpected key.
  const std::map<std::string, int> want = {
      {"ext:pdf", 1}, {"dir", 1}, {"ext:", 1}, {"path:/apps/e.desktop", 1}, {"path:/moved/e.desktop", 1}};
  EXPECT_EQ(provider.fetches, want);
}

}  // namespace
}  // namespace ferrow::app
