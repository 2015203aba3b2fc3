// The launcher as a screen reader reads it, through Qt's accessibility
// interfaces (what the desktop's accessibility bus is fed from): names that
// say what each control acts on, and the columns in the order shown. The
// selection and the accessibility focus: launcher_accessibility_x11_test.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSplitter>

#include <vector>

#include "app/launcher/launcher_symbols.h"
#include "app/launcher/result_column_view.h"
#include "app/platform/x11_window_system.h"
#include "app/tests/launcher/launcher_rig.h"

namespace ferrow::app {
namespace {

using testing::answer;
using testing::numberedHits;

// Asks Qt's accessibility interfaces for the names of the launcher's controls and for the order of
// its columns, and compares both with fixed English text. The fixture shows the panel over a
// scripted search backend, and the tests then read the live widgets. Names are queried afresh at
// each call, so one that changes with a control's state is seen as it is now.
QString nameOf(QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name); }

class LauncherAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the file names column is given hits here; the other two must have their names without
    // any.
    rig_.backend->names = answer(numberedHits(3, "/home/me/file"));
    rig_.controller.show();
    rig_.main.runUntilIdle();
  }
  ResultColumnView& column(ColumnID c) { return *rig_.view().columnView(c); }

  X11WindowSystem ws_;
  // Declared after the window system it is built on, so it is also destroyed before it.
  testing::LauncherRig rig_{ws_};
};

TEST_F(LauncherAccessibilityTest, EveryControlIsNamedForWhatItActsOn) {
  rig_.search("file");
  LauncherView& view = rig_.view();
  struct Case {
    QObject* object;
    QString name;
  };
  const Case cases[] = {
      {view.magnifier(), "Search"},
      {view.field(), "Search applications, file names and contents"},
      {view.clearButton(), "Clear the search"},
      {column(ColumnID::apps).collapseButton(), "Collapse Applications"},
      {column(ColumnID::names).collapseButton(), "Collapse File names"},
      {column(ColumnID::contents).collapseButton(), "Collapse File contents"},
      {column(ColumnID::apps).list(), "Applications"},
      {column(ColumnID::names).list(), "File names"},
      {column(ColumnID::contents).list(), "File contents"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameOf(c.object), c.name);

  // The name tells what the next click will do, so once the column is collapsed the same button
  // must read as Expand.
  column(ColumnID::names).collapseButton()->click();
  EXPECT_EQ(nameOf(column(ColumnID::names).collapseButton()), "Expand File names");
}

TEST_F(LauncherAccessibilityTest, TheColumnsAreReadInTheOrderTheyAreShown) {
  QAccessibleInterface* split = QAccessible::queryAccessibleInterface(rig_.view().splitter());
  QStringList read;
  for (int i = 0; i < split->childCount(); ++i) {
    // A splitter also has children that are not columns, such as its handles; the cast passes over
    // them. The order read is that of the accessibility tree, not of positions on screen.
    if (auto* pane = qobject_cast<ResultColumnView*>(split->child(i)->object())) read << nameOf(pane->list());
  }
  // Comparing whole lists also catches a column that is missing or read twice.
  EXPECT_EQ(read, (QStringList{"Applications", "File names", "File contents"}));
}

}  // namespace
}  // namespace ferrow::app
