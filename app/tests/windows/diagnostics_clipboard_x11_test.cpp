/*
 * Follows a diagnostics report from the fake engine's JSON, through the window and its copy
 * button, to the text an xclip process prints. The figures arrive on a manual clock, drained
 * before the click, while the paste runs in real time inside a Qt event loop.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/windows/locale_guard.h"
#include "app/tests/windows/qt_printing.h"
#include "app/windows/build_info.h"
#include "app/windows/diagnostics_window.h"

namespace ferrow::app {
namespace {

// Another program reads the clipboard while our event loop runs, as a paste
// into a mail would: Ferrow must answer the X selection request itself.
TEST(DiagnosticsClipboardTest, AnotherProgramPastesTheExactReport) {
  // xclip talks to the X server, so under another Qt platform plugin this would not exercise our
  // side of the selection.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  testing::LocaleGuard locale(testing::americanEnglish());
  testing::FakeEngineApi api;
  api.reply("fw_stats",
            R"({"files":12345,"dirs":40,"apps":7,"db_bytes":2500000,"content_indexed":100,"content_pending":3,)"
            R"("roots":["/home/zoë/Documents & Notes"],"recent_errors":["/home/zoë/a.pdf: unreadable"]})");
  testing::ManualClock clock;
  testing::ManualExecutor main(clock), pool(clock);
  testing::FakeProcessUsage usage;
  // 3 << 20 is 3,145,728 bytes and is reported as 3.00 MB, so memory counts in units of 1024. The
  // database's 2,500,000 bytes become 2.50 MB, in units of 1000.
  usage.memory_bytes = 3u << 20;
  IndexerLines indexer;
  indexer.status.set("Indexing contents…");
  DiagnosticsWindowController controller(Core::open("/index.sqlite", api), indexer, main, pool, usage);
  controller.show();
  // Lets the statistics fetch run and land; a click before that would copy a report without these
  // figures.
  clock.runUntilIdle();

  QTest::mouseClick(controller.window()->findChild<QPushButton*>(QStringLiteral("copy")), Qt::LeftButton);

  QProcess xclip;
  QEventLoop loop;
  QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
  // A program that cannot be started never emits finished, so without this a missing xclip would
  // hold the loop until the 20 s timer.
  QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
  // The selection is named because xclip reads the primary one by default, not the clipboard.
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  loop.exec();
  ASSERT_EQ(xclip.state(), QProcess::NotRunning) << "xclip got no answer";
  ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();

  // Version, build and system are asked at run time, so the text fits any machine. Keys absent
  // from the JSON, such as cloud_only, read as 0 or false.
  const QString expected = QStringLiteral("Ferrow ") + appVersion() + QStringLiteral(" (") + appBuild() +
                           QStringLiteral(")\nLinux ") + systemDescription() +
                           QStringLiteral("\n"
                                          "\n"
                                          "Files 12345, folders 40, applications 7, database 2.50 MB\n"
                                          "Scan in progress: false\n"
                                          "Contents: indexed 100, pending 3, cloud-only skipped 0, too large 0, errors 0\n"
                                          "Status: Indexing contents…\n"
                                          "Memory 3.00 MB, CPU 0.0%\n"
                                          "\n"
                                          "Indexed locations:\n"
                                          "  /home/zoë/Documents & Notes\n"
                                          "Excluded locations:\n"
                                          "  none\n"
                                          "Recent errors:\n"
                                          "  /home/zoë/a.pdf: unreadable");
  // An exact match also covers the UTF-8 of "ë" and "…" and the end of the text, which has no
  // final newline.
  EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), expected);
}

}  // namespace
}  // namespace ferrow::app
