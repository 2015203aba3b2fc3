/*
 * Covers the tab that edits the indexed and left-out folders, along with its path shortening and
 * eliding. Most tests build ShownLocationsTab, which plants the lists in a store, lets AppSettings
 * read them and puts the tab on top. A test then clicks or types, and compares the stored settings
 * and the number of settingsChanged signals: the count tells one write from several and shows that
 * a change made from code is not written back. Widgets are found by object name, so renaming one
 * breaks these tests.
 */
#include "app/settings/locations_tab.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/platform/environment.h"
#include "app/platform/icon_provider.h"
#include "app/settings/path_list.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/drawn_symbol.h"

namespace ferrow::app {
namespace {

using Paths = std::vector<std::string>;

// The home folder has to match as whole path components: "/home/anna" begins with "/home/ann" but
// stays as it is. A slash at the end of home makes no difference, and with "/" as home, "/etc"
// stays in full while "/" becomes "~".
TEST(PathListTest, OnlyTheHomeFolderAndPathsUnderItAreShortened) {
  struct Case {
    std::string path, home, shown;
  };
  const Case cases[] = {
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann/Documents", "/home/ann", "~/Documents"},
      {"/home/ann/Documents", "/home/ann/", "~/Documents"},
      {"/home/anna/Documents", "/home/ann", "/home/anna/Documents"},
      {"/home/ann2", "/home/ann", "/home/ann2"},
      {"/srv/data", "/home/ann", "/srv/data"},
      {"/home", "/home/ann", "/home"},
      {"/etc", "/", "/etc"},
      {"/", "/", "~"},
  };
  for (const auto& c : cases) EXPECT_EQ(abbreviateHome(c.path, c.home).toStdString(), c.shown) << c.path;
}

TEST(PathListTest, ALongPathIsCutInTheMiddleOnOneLine) {
  const QString path = "~/projects/" + QString(200, 'x') + "/the-last-folder";
  ElidedLabel label(path);
  label.resize(200, label.sizeHint().height());
  const QString shown = label.shownText();
  EXPECT_LT(shown.size(), path.size());
  EXPECT_TRUE(shown.startsWith("~/proj")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("folder")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  // The size hint is measured on the whole path, not on the cut text, so at that size nothing is
  // cut.
  label.resize(label.sizeHint());
  EXPECT_EQ(label.shownText(), path);
}

// The tab over planted lists, with a folder chooser that gives `chosen`.
struct ShownLocationsTab {
  // The lists go into the store before AppSettings is made over it, and the spy is attached before
  // the tab exists, so a change made while the tab is being built would be counted too.
  explicit ShownLocationsTab(Paths roots, Paths excluded = {}, std::optional<std::string> cloud = std::nullopt) {
    fixture.store.put("roots", roots);
    fixture.store.put("excludedPaths", excluded);
    settings = std::make_unique<AppSettings>(fixture.store);
    notices = std::make_unique<QSignalSpy>(settings.get(), &AppSettings::settingsChanged);
    // The chooser reads `chosen` at each click, so a test can change it in between; nullopt stands
    // for a cancelled dialog.
    tab = std::make_unique<LocationsTab>(
        *settings, [this](QWidget*) { return chosen; }, [cloud] { return cloud; });
  }
  QPushButton* button(const char* name) const { return tab->findChild<QPushButton*>(name); }
  // The rows of a list that are still there once deleted widgets are gone.
  int rows(const char* list) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(tab->findChild<PathList*>(list)->findChildren<QAbstractButton*>("remove").size());
  }
  bool showsNone(const char* list) const {
    // isHidden() rather than isVisible(): the tests that ask do not show the tab, and a child of a
    // window that is not shown is not visible whatever its own state.
    return !tab->findChild<PathList*>(list)->findChild<QLabel*>("none")->isHidden();
  }
  void removeRow(const char* list, int index) const {
    // A removed row can stay a child until its deferred delete is handled; without this, `index`
    // could land on a row that is already gone from the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tab->findChild<PathList*>(list)->findChildren<QAbstractButton*>("remove")[index]->click();
  }

  testing::SettingsFixture fixture;  // its own settings are unused: these read the planted lists
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<QSignalSpy> notices;
  std::unique_ptr<LocationsTab> tab;
  std::optional<std::string> chosen;
};

TEST(LocationsTabTest, AddingAPathAlreadyThereChangesNothing) {
  // "é" composed and decomposed: different names on this system's disks.
  ShownLocationsTab t({"/data/caf\xc3\xa9"}, {"/data/caf\xc3\xa9"});
  t.chosen = "/data/caf\xc3\xa9";
  t.button("addRoot")->click();
  t.button("addExcluded")->click();
  // Each spelling cleans up to the stored path: the end slash, the doubled slash, "." and "x/.."
  // drop out.
  for (const char* spelled : {"/data/caf\xc3\xa9/", "/data//caf\xc3\xa9", "/data/./x/../caf\xc3\xa9"}) {
    t.chosen = spelled;
    t.button("addRoot")->click();
  }
  EXPECT_EQ(t.fixture.writes(), 0);
  EXPECT_EQ(t.notices->count(), 0);

  // An "e" followed by a combining accent: it looks like the stored name but has other bytes, so
  // it is added as a second root.
  t.chosen = "/data/cafe\xcc\x81";
  t.button("addRoot")->click();
  EXPECT_EQ(t.settings->roots(), (Paths{"/data/caf\xc3\xa9", "/data/cafe\xcc\x81"}));
  EXPECT_EQ(t.settings->excludedPaths(), (Paths{"/data/caf\xc3\xa9"}));
  EXPECT_EQ(t.notices->count(), 1);
  EXPECT_EQ(t.rows("roots"), 2);

  t.chosen.reset();  // cancelled
  t.button("addExcluded")->click();
  EXPECT_EQ(t.notices->count(), 1);
}

TEST(LocationsTabTest, RemovingTakesEveryEqualEntryInOneWrite) {
  ShownLocationsTab t({"/a", "/b", "/a"});
  EXPECT_EQ(t.rows("roots"), 3);
  // Row 2 is the second "/a"; the click removes row 0 with it, which leaves "/b" and gives one
  // signal, not two.
  t.removeRow("roots", 2);
  EXPECT_EQ(t.settings->roots(), (Paths{"/b"}));
  EXPECT_EQ(t.notices->count(), 1);
  EXPECT_EQ(t.rows("roots"), 1);
  EXPECT_FALSE(t.showsNone("roots"));
  t.removeRow("roots", 0);
  EXPECT_EQ(t.settings->roots(), Paths{});
  EXPECT_EQ(t.rows("roots"), 0);
  EXPECT_TRUE(t.showsNone("roots"));
  EXPECT_TRUE(t.showsNone("excludedPaths"));
}

TEST(LocationsTabTest, TheCloudDriveButtonShowsWhileItsFolderIsNotIndexed) {
  const std::string drive = Environment().home() + "/Library/Mobile Documents/com~apple~CloudDocs";
  ShownLocationsTab without({"/a"});
  EXPECT_TRUE(without.button("addCloudDrive")->isHidden());

  ShownLocationsTab t({"/a"}, {}, drive);
  ASSERT_FALSE(t.button("addCloudDrive")->isHidden());
  t.button("addCloudDrive")->click();
  EXPECT_EQ(t.settings->roots(), (Paths{"/a", drive}));
  EXPECT_TRUE(t.button("addCloudDrive")->isHidden());
  t.removeRow("roots", 1);
  EXPECT_FALSE(t.button("addCloudDrive")->isHidden());
}

TEST(LocationsTabTest, TextAndSwitchesWriteOnlyWhatTheUserDoes) {
  ShownLocationsTab t({"/a"});
  auto* extensions = t.tab->findChild<QLineEdit*>("excludedExtensions");
  QTest::keyClicks(extensions, ".Log, tmp");
  EXPECT_EQ(t.settings->excludedExtensions(), ".Log, tmp");
  EXPECT_EQ(t.notices->count(), 9);  // one per key

  // Two changes from code: 9 signals become 11, one for each setter, provided the field and the
  // checkbox take the new values without storing them again.
  t.settings->setExcludedExtensions("bak");
  t.settings->setIncludeHidden(true);
  EXPECT_EQ(extensions->text(), "bak");
  EXPECT_TRUE(t.tab->findChild<QCheckBox*>("includeHidden")->isChecked());
  EXPECT_EQ(t.notices->count(), 11);  // the tab wrote nothing back

  t.tab->findChild<QCheckBox*>("indexNetwork")->click();
  EXPECT_TRUE(t.settings->indexNetwork());
  EXPECT_EQ(t.notices->count(), 12);
}

// What a screen reader says for each control: every remove button names its
// own folder, in full (the row shows "~"), each "Add Folder…" button the
// list it adds to, and the extensions field its label, not the section it
// is in.
TEST(LocationsTabTest, EachControlIsNamedForWhatItActsOn) {
  const std::string home = Environment().home();
  ShownLocationsTab t({home + "/Projects", "/srv/data"}, {home + "/Projects/build"});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList names;
  for (const char* list : {"roots", "excludedPaths"}) {
    for (QAbstractButton* remove : t.tab->findChild<PathList*>(list)->findChildren<QAbstractButton*>("remove")) {
      names << QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name);
    }
  }
  const QString h = QString::fromStdString(home);
  EXPECT_EQ(names, (QStringList{"Remove " + h + "/Projects", "Remove /srv/data", "Remove " + h + "/Projects/build"}));
  const auto name = [&](const char* button) {
    return QAccessible::queryAccessibleInterface(t.tab->findChild<QPushButton*>(button))->text(QAccessible::Name);
  };
  EXPECT_EQ(name("addRoot"), "Add a folder to index");
  EXPECT_EQ(name("addExcluded"), "Add a folder to leave out");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(t.tab->findChild<QLineEdit*>("excludedExtensions"))
                ->text(QAccessible::Name),
            "Excluded extensions (comma separated)");
}

// The remove button under the desktop's icon theme, as the application sets
// it up: a minus in a ring that fills its box, no bare dash.
TEST(LocationsTabTest, TheRemoveButtonShowsARemoveSign) {
  ThemeIconProvider theme;
  ShownLocationsTab t({"/srv/data"});
  t.tab->resize(600, 400);
  t.tab->show();
  QCoreApplication::processEvents();
  QAbstractButton* remove = t.tab->findChild<QAbstractButton*>("remove");
  ASSERT_NE(remove, nullptr);
  const testing::DrawnSymbol drawn(*remove, 16);
  testing::keepArtefact(drawn.enlarged(), QStringLiteral("settings-remove"), QStringLiteral("symbols"));
  // Positions are in a box of 16 by 16: three along the bar through the centre, then the ring at
  // top, bottom and left.
  for (const auto& [x, y] : {std::pair{8.0, 8.0}, {5.5, 8.0}, {10.5, 8.0}, {8.0, 1.4}, {8.0, 14.6}, {1.4, 8.0}}) {
    EXPECT_TRUE(drawn.inkAt(x, y)) << "nothing drawn at " << x << "," << y;
  }
  // Empty above and below the bar, which rules out a plus, and empty in two opposite corners,
  // which rules out a filled square.
  for (const auto& [x, y] : {std::pair{8.0, 4.5}, {8.0, 11.5}, {0.5, 0.5}, {15.5, 15.5}}) {
    EXPECT_FALSE(drawn.inkAt(x, y)) << "drawn at " << x << "," << y;
  }
  EXPECT_GE(drawn.extent(), 0.7);
}

}  // namespace
}  // namespace ferrow::app
