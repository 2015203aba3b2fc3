/*
 * Drives the real diagnostics window through its controller and reads back what it shows from the
 * widget tree. Showing the window starts the sampling; running the clock until idle brings in the
 * first fw_stats answer, and each further interval fetches another. Status and scan failure take a
 * second path, straight from IndexerLines. Widgets are looked up by object name, so those names
 * are part of what the tests rely on. The last test swaps the fake engine for the real one on a
 * temporary index.
 */
#include "app/windows/diagnostics_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/error_line.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/windows/locale_guard.h"
#include "app/tests/windows/qt_printing.h"
#include "app/windows/wrapping_text.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngineApi;

// Covers the odd cases of the lists: a root with markup characters that must come back unchanged,
// an empty list, and recent errors that mix a string with a number.
constexpr char kBusyStats[] =
    R"({"files":12345,"dirs":2,"apps":3,"db_bytes":4096,"content_indexed":5,"content_pending":6,)"
    R"("cloud_only":0,"too_large":0,"errors":1,"scan_in_progress":true,)"
    R"("roots":["/home/ana","/srv/<b>shared</b>"],"exclusions":[],"recent_errors":["disk full",42]})";

// The texts a list of the window shows, "None" included, in order.
QStringList listed(QWidget& window, const char* name) {
  QStringList out;
  auto* list = window.findChild<QWidget*>(QString::fromLatin1(name));
  // Direct children only, so that a label nested inside an item is not listed as an entry of its
  // own.
  for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Asked relative to the window, so a hidden entry is skipped whether or not the window itself
    // is on screen.
    if (!child->isVisibleTo(&window)) continue;
    if (auto* label = qobject_cast<QLabel*>(child)) out << label->text();
    if (auto* item = qobject_cast<WrappingText*>(child)) out << item->text();
  }
  return out;
}

class DiagnosticsWindowTest : public ::testing::Test {
 protected:
  void keepPicture(const char* name) {
    QCoreApplication::sendPostedEvents();  // lets the layouts settle
    testing::keepArtefact(window().grab().toImage(), QString::fromLatin1(name));
  }

  QWidget& window() { return *controller.window(); }
  // `name` must be the object name of a row in the window: an unknown one gives null, which
  // value() does not check.
  QWidget* row(const char* name) { return window().findChild<QWidget*>(QString::fromLatin1(name)); }
  QString value(const char* name) { return row(name)->findChild<QLabel*>(QStringLiteral("value"))->text(); }
  bool shown(QWidget* widget) { return widget->isVisibleTo(&window()); }
  QStringList list(const char* name) { return listed(window(), name); }
  QWidget* copied() { return window().findChild<QWidget*>(QStringLiteral("copied")); }
  void pressCopy() { QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("copy")), Qt::LeftButton); }

  // Declared first, so the locale is in place before the window is built and is restored only
  // after the window is gone. The controller comes last because it uses everything above it.
  testing::LocaleGuard locale{testing::americanEnglish()};
  FakeEngineApi api;
  testing::ManualClock clock;
  testing::ManualExecutor main{clock}, pool{clock};
  testing::FakeProcessUsage usage;
  IndexerLines indexer;
  DiagnosticsWindowController controller{Core::open("/index.sqlite", api), indexer, main, pool, usage};
};

// Nothing runs the executors after show(), so the fetch is still waiting. No failure has been seen
// either, which is why the figures read 0 and not a dash.
TEST_F(DiagnosticsWindowTest, BeforeTheFirstReply) {
  controller.show();
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Ferrow Diagnostics"));
  EXPECT_EQ(window().minimumSize(), QSize(480, 520));
  for (const char* name : {"Files", "Folders", "Applications", "Indexed", "Pending", "Errors"}) {
    EXPECT_EQ(value(name), QStringLiteral("0")) << name;
  }
  EXPECT_EQ(value("CPU"), QStringLiteral("0.0%"));
  for (const char* name : {"Indexed locations", "Excluded locations", "Recent errors"}) {
    EXPECT_EQ(list(name), QStringList{QStringLiteral("None")}) << name;
  }
  EXPECT_FALSE(shown(row("Scan")));
  EXPECT_FALSE(shown(row("Status")));
  EXPECT_FALSE(shown(window().findChild<ErrorLine*>()));

  pressCopy();
  const QString report = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(report.contains(QStringLiteral("\nFiles 0, folders 0, applications 0, database ")));
  EXPECT_TRUE(report.endsWith(QStringLiteral("Recent errors:\n  none"))) << report.toStdString();
}

TEST_F(DiagnosticsWindowTest, FollowsTheModelAndTheStatusLine) {
  api.reply("fw_stats", kBusyStats);
  controller.show();
  clock.runUntilIdle();
  EXPECT_EQ(value("Files"), QStringLiteral("12,345"));
  EXPECT_TRUE(shown(row("Scan")));
  EXPECT_EQ(value("Scan"), QStringLiteral("in progress"));
  EXPECT_EQ(list("Indexed locations"), (QStringList{QStringLiteral("/home/ana"), QStringLiteral("/srv/<b>shared</b>")}));
  EXPECT_EQ(list("Excluded locations"), QStringList{QStringLiteral("None")});
  EXPECT_EQ(list("Recent errors"), (QStringList{QStringLiteral("disk full"), QStringLiteral("42")}));

  // The row must follow at once: the clock does not move between this line and the checks.
  indexer.status.set("Scanning files…");
  EXPECT_TRUE(shown(row("Status")));
  EXPECT_EQ(value("Status"), QStringLiteral("Scanning files…"));
  keepPicture("diagnostics");

  // A failure shows above the figures, which stay as they were.
  api.reply("fw_stats", R"({"error":"database is locked"})");
  clock.advance(DiagnosticsModel::kInterval);
  // The pointer is kept for the end of the test, where the same widget must be hidden again.
  auto* error = window().findChild<ErrorLine*>();
  EXPECT_TRUE(shown(error));
  EXPECT_EQ(error->text(), QStringLiteral("database is locked"));
  EXPECT_EQ(value("Files"), QStringLiteral("12,345"));
  keepPicture("diagnostics_error");

  // An empty object is a successful answer: it clears the error, and the missing keys turn the
  // scan flag off and empty the lists.
  api.reply("fw_stats", "{}");
  indexer.status.set("");
  clock.advance(DiagnosticsModel::kInterval);
  EXPECT_FALSE(shown(error));
  EXPECT_FALSE(shown(row("Scan")));
  EXPECT_FALSE(shown(row("Status")));
  EXPECT_EQ(list("Indexed locations"), QStringList{QStringLiteral("None")});
}

// An index whose counts cannot be read is not an empty one: before any
// figure was read, a failure leaves them unknown, never 0. A full scan that
// did not complete says so, and why.
TEST_F(DiagnosticsWindowTest, UnreadFiguresAreUnknownAndAnIncompleteScanSaysWhy) {
  api.reply("fw_stats", R"({"error":"database disk image is malformed","fault":"damaged"})");
  indexer.scanFailure.set("database or disk is full");
  controller.show();
  clock.runUntilIdle();
  EXPECT_EQ(window().findChild<ErrorLine*>()->text(), QStringLiteral("database disk image is malformed"));
  // The first answer was already a failure, so no count was ever read. After an earlier success
  // the old figures would stay, as in the test above.
  for (const char* name : {"Files", "Folders", "Applications", "Database size", "Indexed", "Pending", "Errors"}) {
    EXPECT_EQ(value(name), QStringLiteral("\u2014")) << name;
  }
  EXPECT_TRUE(shown(row("Scan")));
  EXPECT_EQ(value("Scan"), QStringLiteral("incomplete: database or disk is full"));
  keepPicture("diagnostics_damaged");

  // One good answer is enough to replace the dashes, and clearing the failure hides the scan row,
  // since no scan is reported as running.
  api.reply("fw_stats", R"({"files":3})");
  indexer.scanFailure.set("");
  clock.advance(DiagnosticsModel::kInterval);
  EXPECT_EQ(value("Files"), QStringLiteral("3"));
  EXPECT_FALSE(shown(row("Scan")));
}

// A path with no break opportunity, wider than the window, alone and in an
// error message.
TEST_F(DiagnosticsWindowTest, ALongPathWrapsInsideTheWindowAndTheFiguresStayInView) {
  // 110 characters without a space. Letters and slashes need no escaping, so the path can be
  // pasted into the JSON below as it is.
  const std::string path = "/home/ana/" + std::string(100, 'a');
  api.reply("fw_stats", R"({"files":12345,"db_bytes":4096,"roots":[")" + path +
                            R"("],"recent_errors":["cannot read )" + path + R"(: Permission denied"]})");
  controller.show();
  clock.runUntilIdle();
  // Layout changes are posted events; until they are delivered the positions and heights read
  // below may be out of date.
  QCoreApplication::sendPostedEvents();
  keepPicture("diagnostics_long_path");

  QWidget* viewport = window().findChild<QScrollArea*>()->viewport();
  // Content of a scroll area can be wider than what is visible, so the widget is mapped to the
  // viewport and both side edges are checked. QRect::right() is left + width - 1: in a viewport
  // 480 wide the last column is 479.
  const auto inView = [&](QWidget* widget) {
    const QRect rect(widget->mapTo(viewport, QPoint()), widget->size());
    return rect.left() >= 0 && rect.right() <= viewport->width() - 1;
  };
  for (const char* name : {"Files", "Database size", "Memory", "CPU"}) {
    EXPECT_TRUE(inView(row(name)->findChild<QLabel*>(QStringLiteral("value")))) << name;
  }
  EXPECT_EQ(list("Indexed locations"), QStringList{QString::fromStdString(path)});
  for (const char* name : {"Indexed locations", "Recent errors"}) {
    QWidget* item = row(name)->findChild<QWidget*>(QStringLiteral("item"));
    EXPECT_TRUE(inView(item)) << name;
    // Fitting the width is not enough, as a cut-off path would fit too; a height of two lines or
    // more shows that it wrapped.
    EXPECT_GE(item->height(), 2 * item->fontMetrics().lineSpacing()) << name << ": the path wraps";
  }
}

TEST_F(DiagnosticsWindowTest, CopiedHidesTwoSecondsAfterTheFirstOfTwoPresses) {
  controller.show();
  clock.runUntilIdle();
  EXPECT_FALSE(shown(copied()));
  pressCopy();
  EXPECT_TRUE(shown(copied()));
  clock.advance(1s);
  pressCopy();
  // Now 1.999 s after the first press and 0.999 s after the second. The next millisecond must hide
  // the note, so the second press does not extend it.
  clock.advance(999ms);
  EXPECT_TRUE(shown(copied()));
  clock.advance(1ms);
  EXPECT_FALSE(shown(copied()));
  // 3 s after the first press, when a timer started by the second one would fire; the note must
  // stay hidden.
  clock.advance(1s);
  EXPECT_FALSE(shown(copied()));
}

TEST_F(DiagnosticsWindowTest, ClosingStopsSamplingAndShowingAgainReusesTheWindow) {
  controller.show();
  clock.runUntilIdle();
  QWidget* first = &window();
  EXPECT_TRUE(controller.model().sampling());
  // An offset from the present place, so that a window put back at its first position would be
  // noticed. The place is read back after the move.
  first->move(first->pos() + QPoint(37, 23));
  const QPoint moved = first->pos();

  first->close();
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(controller.model().sampling());
  const size_t calls = api.calls("fw_stats").size();
  // Room for five ticks, none of which may reach the engine.
  clock.advance(10s);
  EXPECT_EQ(api.calls("fw_stats").size(), calls);

  controller.show();
  EXPECT_EQ(&window(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), moved);
  EXPECT_TRUE(controller.model().sampling());
  clock.advance(DiagnosticsModel::kInterval);
  EXPECT_EQ(api.calls("fw_stats").size(), calls + 2);  // at once and after one interval

  first->showMinimized();
  EXPECT_TRUE(controller.model().sampling()) << "minimised is still open";
  // hide() sends no close event, so the sampling has to follow the window's visibility and not
  // just its closing.
  first->hide();  // into the tray
  EXPECT_FALSE(controller.model().sampling());
}

// What an engine leaves out by default, as the window lists it.
TEST(DiagnosticsWindowRealEngineTest, ListsThisSystemsDefaultExclusions) {
  // Declared before the controller, so the folder is removed only after the controller, and its
  // hold on the index inside, is gone.
  ferrow::testing::TempDir dir;
  testing::ManualClock clock;
  testing::ManualExecutor main{clock}, pool{clock};
  testing::FakeProcessUsage usage;
  IndexerLines indexer;
  DiagnosticsWindowController controller{Core::open(dir.join("Ferrow/index.sqlite")), indexer, main, pool, usage};
  controller.show();
  // The pool is manual here too, so the real engine's answer has been fetched and shown by the
  // time this returns.
  clock.runUntilIdle();
  QStringList expected{"/bin", "/boot", "/dev", "/lib", "/lib64", "/proc", "/run", "/sbin", "/snap", "/sys", "/usr",
                       QString::fromLocal8Bit(std::getenv("HOME")) + "/.local/share/Trash"};
  // The test's own data folder lies elsewhere: its trash too.
  if (const char* data = std::getenv("XDG_DATA_HOME")) expected << QString::fromLocal8Bit(data) + "/Trash";
  // XDG_DATA_HOME may be the default ~/.local/share, which gives the same trash folder twice,
  // while the window lists it once.
  expected.removeDuplicates();
  expected.sort();  // in byte order, as the engine keeps them
  EXPECT_EQ(listed(*controller.window(), "Excluded locations"), expected);
}

}  // namespace
}  // namespace ferrow::app
