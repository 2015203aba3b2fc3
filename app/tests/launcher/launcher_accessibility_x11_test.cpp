// The selection as a screen reader gets it, under a real X server, where Qt
// has its accessibility bridge: the rows' selected state and the lists'
// selected rows follow the model's selection, and the accessibility focus
// moves with the arrow keys and clicks (the keyboard stays in the field), not
// with a selection made for the user as answers come, and goes back to the
// field when he types.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "app/launcher/result_column_view.h"
#include "app/platform/x11_window_system.h"
#include "app/tests/launcher/launcher_rig.h"
#include "app/tests/support/child_process.h"

namespace ferrow::app {
namespace {

using testing::answer;
using testing::numberedHits;

// Where the accessibility focus was sent: the object, and the child (a row),
// -1 for the object itself.
struct FocusSent {
  QObject* object;
  int child;
  bool operator==(const FocusSent&) const = default;
};
std::vector<FocusSent>* g_sent = nullptr;  // the running test's, for Qt's plain function handler

class LauncherReaderX11Test : public ::testing::Test {
 protected:
  // Qt makes its bridge to the accessibility bus at the first question of
  // accessibility, here in this test: with that bus up (on the test's own
  // session bus) and asked to stay on, as under a screen reader.
  static void SetUpTestSuite() {
    testing::ChildProcess({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress"})
        .waitForExit(std::chrono::seconds(30));
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }

  // Runs events until `done` holds, for 20 seconds at most.
  static bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
  }

  void SetUp() override {
    ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); })) << "Qt did not reach the accessibility bus";
    rig_.backend->names = answer(numberedHits(3, "/home/me/file"));
    rig_.backend->contents = answer(numberedHits(2, "/home/me/note"));
    g_sent = &sent_;
    // Takes the events in place of the bridge, which is not told.
    previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      if (event->type() == QAccessible::Focus && g_sent) g_sent->push_back({event->object(), event->child()});
    });
    rig_.controller.show();
    // The field's own focus event comes when the server gives the panel the
    // keyboard, which may be late on a busy machine.
    ASSERT_TRUE(waitFor([this] { return rig_.view().field()->hasFocus(); }));
    settle();
    lastSent();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(previous_);
    g_sent = nullptr;
  }
  void settle() {
    rig_.main.runUntilIdle();
    QApplication::processEvents();
  }
  void press(Qt::Key key) {
    QTest::keyClick(rig_.panel().windowHandle(), key);
    settle();
  }
  ResultColumnView& column(ColumnID c) { return *rig_.view().columnView(c); }
  QAccessibleTableInterface* table(ColumnID c) {
    return QAccessible::queryAccessibleInterface(column(c).list())->tableInterface();
  }
  // The rows each list says are selected, in column order.
  std::vector<QList<int>> selectedRows() {
    std::vector<QList<int>> rows;
    for (ColumnID c : kAllColumns) rows.push_back(table(c)->selectedRows());
    return rows;
  }
  QAccessible::State rowState(ColumnID c, int row) { return table(c)->cellAt(row, 0)->state(); }
  // Where the focus was last sent since the previous call.
  std::optional<FocusSent> lastSent() {
    std::optional<FocusSent> last;
    if (!sent_.empty()) last = sent_.back();
    sent_.clear();
    return last;
  }

  X11WindowSystem ws_;
  testing::LauncherRig rig_{ws_};
  std::vector<FocusSent> sent_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(LauncherReaderX11Test, TheSelectionIsReadFromTheRowsAndTheListsAndTheFocusFollowsTheUser) {
  rig_.search("file");
  // Selected for the user as the answer came: selected, but the focus stays
  // in the field he types in.
  EXPECT_EQ(selectedRows(), (std::vector<QList<int>>{{}, {0}, {}}));
  EXPECT_TRUE(rowState(ColumnID::names, 0).selected);
  EXPECT_FALSE(rowState(ColumnID::names, 1).selected);
  EXPECT_EQ(lastSent(), std::nullopt);

  QObject* names = column(ColumnID::names).list();
  QObject* contents = column(ColumnID::contents).list();
  struct Step {
    Qt::Key key;
    std::vector<QList<int>> selected;
    FocusSent focus;
  };
  const Step steps[] = {
      {Qt::Key_Down, {{}, {1}, {}}, {names, 1}},
      {Qt::Key_Down, {{}, {2}, {}}, {names, 2}},
      {Qt::Key_Down, {{}, {2}, {}}, {names, 2}},  // the last row: told again where it is
      {Qt::Key_Right, {{}, {}, {1}}, {contents, 1}},
      {Qt::Key_Up, {{}, {}, {0}}, {contents, 0}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    press(step.key);
    EXPECT_EQ(selectedRows(), step.selected);
    EXPECT_EQ(lastSent(), step.focus);
  }
  EXPECT_TRUE(rowState(ColumnID::contents, 0).selected);
  EXPECT_TRUE(rowState(ColumnID::contents, 0).focused);
  EXPECT_FALSE(rowState(ColumnID::names, 2).selected);

  press(Qt::Key_S);  // typing goes on in the field
  EXPECT_EQ(lastSent(), (FocusSent{rig_.view().field(), -1}));
  rig_.clock.advance(std::chrono::milliseconds(200));
  settle();
  EXPECT_EQ(lastSent(), std::nullopt);  // the new answers select without taking it

  QListView* list = column(ColumnID::names).list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
  EXPECT_EQ(selectedRows(), (std::vector<QList<int>>{{}, {2}, {}}));
  EXPECT_EQ(lastSent(), (FocusSent{names, 2}));
}

}  // namespace
}  // namespace ferrow::app
