/*
 * Reruns the current test in a child process whose offscreen platform has one screen of the asked
 * size. The parent describes the screen in a JSON file, sets kPlatformVariable to name it just
 * while the child is started, and waits for the exit status. In the child the variable is set, so
 * onScreen() returns true at once and the test body runs there.
 */
#include "app/tests/support/screen_rerun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/tests/support/child_process.h"

namespace ferrow::app::testing {

bool onScreen(const ScreenSpec& screen) {
  if (std::getenv(kPlatformVariable) != nullptr) return true;

  const QJsonObject one{{"name", "screen"}, {"x", 0},          {"y", 0},
                        {"width", screen.width}, {"height", screen.height},
                        {"logicalDpi", screen.dpi}, {"logicalBaseDpi", 96}};
  // The process id keeps test processes that run side by side from sharing a file.
  const QString config = QDir::temp().filePath(QStringLiteral("ferrow-screen-%1.json").arg(QCoreApplication::applicationPid()));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{one}}}).toJson()) < 0) {
    ADD_FAILURE() << "cannot write " << config.toStdString();
    return false;
  }
  // Closing writes out the buffered text before the child reads it.
  file.close();

  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  ::setenv(kPlatformVariable, ("offscreen:configfile=" + config).toLocal8Bit().constData(), 1);
  ChildProcess child({QCoreApplication::applicationFilePath().toStdString(), filter});
  ::unsetenv(kPlatformVariable);
  const auto status = child.waitForExit(std::chrono::seconds(60));
  QFile::remove(config);
  EXPECT_EQ(status, 0) << "on a screen of " << screen.width << " x " << screen.height << " at " << screen.dpi
                       << " dpi";
  return false;
}

}  // namespace ferrow::app::testing
