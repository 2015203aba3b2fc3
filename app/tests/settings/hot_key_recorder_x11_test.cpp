// A real key press from the X server, while the recorder waits: the
// shortcut is stored and the focused line edit in another window gets
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/settings/hot_key_recorder.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/support/wait.h"

namespace ferrow::app {
namespace {

using testing::waitFor;

class PressCounter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
  int presses = 0;
};

TEST(HotKeyRecorderX11Test, ARealKeyPressIsRecordedAndReachesNoOtherWindow) {
  testing::SettingsFixture fixture;
  QWidget settingsWindow;
  auto* recorder = new HotKeyRecorder(fixture.settings, nullptr, [] {}, &settingsWindow);
  (new QVBoxLayout(&settingsWindow))->addWidget(recorder);
  settingsWindow.show();

  QLineEdit elsewhere;
  PressCounter counter;
  elsewhere.installEventFilter(&counter);
  elsewhere.show();
  ASSERT_TRUE(waitFor([&] { return elsewhere.windowHandle()->isExposed(); }));
  // The server's input focus, set from outside as a click would: there is
  // no window manager to ask.
  ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(elsewhere.winId())}), 0);
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &elsewhere; }))
      << (QApplication::activeWindow() == &settingsWindow ? "settings active" : "none active");
  elsewhere.setFocus();
  ASSERT_TRUE(elsewhere.hasFocus());

  recorder->findChild<QPushButton*>("shortcut")->click();
  ASSERT_TRUE(recorder->recording());
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+k"}), 0);

  EXPECT_TRUE(waitFor([&] { return !recorder->recording(); }));
  EXPECT_EQ(fixture.settings.hotKeyCode(), 40u);
  EXPECT_EQ(fixture.settings.hotKeyModifiers(), 0x1800u);
  EXPECT_EQ(fixture.notices.count(), 2);
  QApplication::processEvents();  // the releases, which are the line edit's again
  EXPECT_EQ(counter.presses, 0);
  EXPECT_EQ(elsewhere.text(), "");
}

}  // namespace
}  // namespace ferrow::app
