/*
 * Sends made-up key events to a HotKeyRecorder and checks what it stores, shows and announces.
 * While it records, it takes presses aimed at a widget in another window. An accepted chord is
 * written to the settings as a key code and modifiers and ends the recording; a refused one leaves
 * it waiting, and Escape cancels. The key grabber is suspended when recording starts and resumed
 * when it ends. The Recording struct sets this up with recording already under way, while tests
 * about the idle button build their own recorder.
 */
#include "app/settings/hot_key_recorder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/error_line.h"
#include "app/shell/hot_key_config.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/support/fake_key_grabber.h"

namespace ferrow::app {
namespace {

// X key codes: the kernel's codes + 8.
constexpr quint32 kXEscape = 9, kXA = 38, kXK = 45, kXSpace = 65, kXF5 = 71, kXControl = 37, kXPrint = 107;

struct Press {
  int key;
  Qt::KeyboardModifiers modifiers;
  // The key's position on the keyboard, passed on as the event's native scan code; the stored key
  // code is derived from the position.
  quint32 xKeyCode;
  const char* text = "";  // what a line edit would insert
};

// A recorder in a window of its own, and a line edit in another window that
// key presses are aimed at.
struct Recording {
  // Settings and grabber are declared before the window, so they outlive it and the recorder it
  // owns.
  testing::SettingsFixture fixture;
  testing::FakeKeyGrabber grabber;
  int beeps = 0;
  QWidget window;
  // The window deletes the recorder as its child. The beep callback holds `this`, so a Recording
  // has to stay where it was built.
  HotKeyRecorder* recorder = new HotKeyRecorder(fixture.settings, &grabber, [this] { ++beeps; }, &window);
  QLineEdit elsewhere;

  Recording() {
    (new QVBoxLayout(&window))->addWidget(recorder);
    window.show();
    elsewhere.show();
    // This click starts the recording, so the tests begin with the recorder waiting for a chord
    // and the grabber suspended once.
    button()->click();
    // Counts from here on, so that only what the presses cause is measured.
    fixture.resetCounts();
  }
  QPushButton* button() const { return recorder->findChild<QPushButton*>("shortcut"); }
  void press(const Press& p) {
    QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, p.xKeyCode, 0, 0, QString::fromUtf8(p.text));
    // Delivered at once and straight to the line edit, whatever has the focus. Text appears there
    // only if the recorder lets the press through.
    QApplication::sendEvent(&elsewhere, &event);
  }
};

TEST(HotKeyRecorderTest, RecordsTheNextAcceptedKeyPress) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    bool recording;  // afterwards
    int beeps;
    std::optional<HotKeyConfig> stored;  // none: nothing written
  };
  const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  // The stored codes are not X codes: K is 45 in X and stored as 40, F5 is 71 and stored as 96.
  // The modifiers are 0x1800 for Ctrl+Alt, 0x200 for Shift and 0x100 for Super. A modifier alone
  // is ignored without a beep, since a chord starts that way; a bare letter or a key with no
  // stored code beeps, and recording goes on.
  const Case cases[] = {
      {"Escape", {{Qt::Key_Escape, {}, kXEscape}}, false, 0, std::nullopt},
      {"Ctrl+Shift+Escape", {{Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier, kXEscape}}, false, 0,
       std::nullopt},
      {"a bare letter", {{Qt::Key_A, {}, kXA, "a"}}, true, 1, std::nullopt},
      {"a bare letter, then Ctrl+Alt+K", {{Qt::Key_A, {}, kXA, "a"}, {Qt::Key_K, ctrlAlt, kXK}}, false, 1,
       HotKeyConfig{40, 0x1800}},
      {"Shift+F5", {{Qt::Key_F5, Qt::ShiftModifier, kXF5}}, false, 0, HotKeyConfig{96, 0x200}},
      {"Shift+A", {{Qt::Key_A, Qt::ShiftModifier, kXA, "A"}}, false, 0, HotKeyConfig{0, 0x200}},
      {"Super+Space", {{Qt::Key_Space, Qt::MetaModifier, kXSpace}}, false, 0, HotKeyConfig{49, 0x100}},
      {"a modifier alone", {{Qt::Key_Control, Qt::ControlModifier, kXControl}}, true, 0, std::nullopt},
      {"a key with no position", {{Qt::Key_Print, Qt::ControlModifier, kXPrint}}, true, 1, std::nullopt},
      {"the current pair again", {{Qt::Key_Space, ctrlAlt, kXSpace}}, false, 0, HotKeyConfig{49, 0x1800}},
  };
  for (const auto& c : cases) {
    Recording r;
    for (const auto& press : c.presses) r.press(press);
    EXPECT_EQ(r.recorder->recording(), c.recording) << c.name;
    EXPECT_EQ(r.beeps, c.beeps) << c.name;
    EXPECT_EQ(r.elsewhere.text(), "") << c.name;  // every press was taken
    // Key and modifiers are two settings, each with its own write and notice. Recording the
    // current pair again still makes both.
    const int writes = c.stored ? 2 : 0;
    EXPECT_EQ(r.fixture.newWrites(), writes) << c.name;
    EXPECT_EQ(r.fixture.notices.count(), writes) << c.name;
    if (c.stored) {
      EXPECT_EQ((HotKeyConfig{r.fixture.settings.hotKeyCode(), r.fixture.settings.hotKeyModifiers()}), *c.stored)
          << c.name;
    }
    // Read back from the settings, so after Escape the button must show the old shortcut again.
    const HotKeyConfig now{r.fixture.settings.hotKeyCode(), r.fixture.settings.hotKeyModifiers()};
    EXPECT_EQ(r.button()->text(), c.recording ? "Press the shortcut… (Esc cancels)" : now.displayString()) << c.name;
    EXPECT_EQ(r.grabber.suspends, 1) << c.name;
    // Every suspend needs its resume once recording ends, whether a chord was stored or Escape was
    // pressed.
    EXPECT_EQ(r.grabber.resumes, c.recording ? 0 : 1) << c.name;
  }
}

// Taken for the whole desktop, these would stop working in every
// application; recording goes on after the reason.
TEST(HotKeyRecorderTest, RefusesChordsThatFerrowsWindowsOrEveryApplicationUse) {
  constexpr quint32 kXW = 25, kXQ = 24, kXH = 43, kXM = 58, kXComma = 59, kXSlash = 61, kXC = 54, kXV = 55, kXX = 53,
                    kXZ = 52, kXY = 29;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const QString windows = " is a shortcut of Ferrow's own windows. Press another.";
  const QString editing = " is used for editing in every application. Press another.";
  struct Case {
    Press press;
    QString reason;
  };
  // The reason names the key by its position, not by the character typed: Key_Question at the
  // slash key with Ctrl and Shift is reported as "Ctrl+Shift+/".
  const Case cases[] = {
      {{Qt::Key_W, ctrl, kXW}, "Ctrl+W" + windows},
      {{Qt::Key_Q, ctrl, kXQ}, "Ctrl+Q" + windows},
      {{Qt::Key_H, ctrl, kXH}, "Ctrl+H" + windows},
      {{Qt::Key_M, ctrl, kXM}, "Ctrl+M" + windows},
      {{Qt::Key_Comma, ctrl, kXComma}, "Ctrl+," + windows},
      {{Qt::Key_Question, ctrlShift, kXSlash}, "Ctrl+Shift+/" + windows},
      {{Qt::Key_A, ctrl, kXA}, "Ctrl+A" + editing},
      {{Qt::Key_C, ctrl, kXC}, "Ctrl+C" + editing},
      {{Qt::Key_V, ctrl, kXV}, "Ctrl+V" + editing},
      {{Qt::Key_X, ctrl, kXX}, "Ctrl+X" + editing},
      {{Qt::Key_Z, ctrl, kXZ}, "Ctrl+Z" + editing},
      {{Qt::Key_Z, ctrlShift, kXZ}, "Ctrl+Shift+Z" + editing},
      {{Qt::Key_Y, ctrl, kXY}, "Ctrl+Y" + editing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason.toStdString());
    Recording r;
    auto* refusal = r.recorder->findChild<ErrorLine*>("shortcutRefused");
    ASSERT_NE(refusal, nullptr);
    r.press(c.press);
    // A refusal must neither end the recording nor write anything, so the user can press another
    // chord straight away.
    EXPECT_TRUE(r.recorder->recording());
    EXPECT_EQ(r.fixture.newWrites(), 0);
    EXPECT_FALSE(refusal->isHidden());
    EXPECT_EQ(refusal->text(), c.reason);
    // The same letter with another modifier is a chord of its own.
    r.press({c.press.key, c.press.modifiers | Qt::AltModifier, c.press.xKeyCode});
    // With Alt added, Ctrl+W becomes Ctrl+Alt+W, which is accepted: key and modifiers are written,
    // and the reason for the earlier refusal goes away.
    EXPECT_FALSE(r.recorder->recording());
    EXPECT_EQ(r.fixture.newWrites(), 2);
    EXPECT_TRUE(refusal->isHidden());
  }
}

// After a recording the button keeps the focus: trying the new chord there
// must not start another recording, whose next key (Ctrl+W to close the
// window) would become the shortcut.
TEST(HotKeyRecorderTest, OnlyAClickOrSpaceOrReturnAloneStartsRecording) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 xKeyCode;
    bool starts;
  };
  // Keypad Enter arrives with KeypadModifier set, so a test for no modifiers at all would wrongly
  // turn it away; Ctrl, Alt and Super are what must keep the button from starting.
  const Case cases[] = {
      {"Ctrl+Alt+Space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, kXSpace, false},
      {"Super+Space", Qt::Key_Space, Qt::MetaModifier, kXSpace, false},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 36, false},
      {"Space", Qt::Key_Space, Qt::NoModifier, kXSpace, true},
      {"Return", Qt::Key_Return, Qt::NoModifier, 36, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 104, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SettingsFixture fixture;
    QWidget window;
    // No grabber is passed: the recorder has to work without one.
    auto* recorder = new HotKeyRecorder(fixture.settings, nullptr, [] {}, &window);
    (new QVBoxLayout(&window))->addWidget(recorder);
    window.show();
    auto* button = recorder->findChild<QPushButton*>("shortcut");
    button->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.xKeyCode, 0, 0);
    // A push button acts on Space only when the key is released, so the press alone would not show
    // whether recording starts.
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.xKeyCode, 0, 0);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(recorder->recording(), c.starts);
  }
}

TEST(HotKeyRecorderTest, StopsWhenHiddenOrPressedAgainAndThenTakesNoKeys) {
  // Hiding the window and clicking the button again must both end the recording without storing
  // anything.
  for (const bool byHiding : {true, false}) {
    Recording r;
    if (byHiding) r.window.hide();
    else r.button()->click();
    EXPECT_FALSE(r.recorder->recording());
    EXPECT_EQ(r.grabber.resumes, 1);
    // Shift with a letter would be accepted during a recording, so zero writes and a "K" in the
    // line edit show that the recorder has let go of the keyboard.
    r.press({Qt::Key_K, Qt::ShiftModifier, kXK, "K"});  // as if typed later in the launcher
    EXPECT_EQ(r.fixture.newWrites(), 0);
    EXPECT_EQ(r.elsewhere.text(), "K");
  }
}

TEST(HotKeyRecorderTest, TheIdleTitleFollowsWritesFromElsewhere) {
  testing::SettingsFixture fixture;
  HotKeyRecorder recorder(fixture.settings, nullptr, [] {});
  auto* button = recorder.findChild<QPushButton*>("shortcut");
  EXPECT_EQ(button->text(), "Ctrl+Alt+Space");
  // Only the modifiers change. The key stays Space, so Ctrl+Alt+Space turns into Super+Space after
  // this single write.
  fixture.settings.setHotKeyModifiers(0x100);
  EXPECT_EQ(button->text(), "Super+Space");
  EXPECT_EQ(fixture.writes(), 1);  // the recorder wrote nothing back
}

// A screen reader reads the label, then the button by what it sets, with
// the keys or the prompt it shows.
TEST(HotKeyRecorderTest, AScreenReaderReadsWhatTheButtonSets) {
  testing::SettingsFixture fixture;
  HotKeyRecorder recorder(fixture.settings, nullptr, [] {});
  auto* button = recorder.findChild<QPushButton*>("shortcut");
  // Lines that are not shown still count as children, so the four positions are fixed whether or
  // not there is an error to read.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&recorder);
  // In the row's order: the label, "unavailable" (when shown), the button;
  // then a refusal's reason (when shown).
  ASSERT_EQ(row->childCount(), 4);
  EXPECT_EQ(row->child(0)->text(QAccessible::Name), "Shortcut");
  EXPECT_EQ(row->child(1)->object(), recorder.findChild<QWidget*>("shortcutUnavailable"));
  EXPECT_EQ(row->child(2)->object(), button);
  EXPECT_EQ(row->child(3)->object(), recorder.findChild<QWidget*>("shortcutRefused"));
  // Asked for afresh on each call, because the name changes with the button's text and state.
  auto name = [&] { return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name); };
  EXPECT_EQ(name(), "Shortcut: " + button->text());
  recorder.showUnavailable(true);
  EXPECT_EQ(name(), "Shortcut: " + button->text() + ", unavailable");
  button->click();
  // The prompt replaces the keys, and ", unavailable" is left out while recording although the
  // shortcut is still marked so.
  EXPECT_EQ(name(), "Shortcut: Press the shortcut\u2026 (Esc cancels)");
}

}  // namespace
}  // namespace ferrow::app
