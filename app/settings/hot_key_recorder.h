// The launcher's shortcut, shown on a button that records a new one from
// the next key press. It registers nothing: it writes the key position and
// then the modifier mask to AppSettings, two writes with a notification
// each, and whoever registers shortcuts follows the settings.
//
// While recording, an application-wide event filter takes every key press
// (and the shortcut check before it), whatever window it was meant for, and
// Ferrow's own global shortcuts are suspended so that the current one
// reaches it too. Escape cancels, with or without modifiers; a modifier
// alone is ignored; a key with no modifier, or one the stored numbering has
// no position for, beeps and recording goes on. A chord that Ferrow's own
// windows use (Close, Quit, Hide, Minimize, Settings, Help) or that every
// application edits with (Select All, Copy, Paste, Cut, Undo, Redo) is
// refused with its reason under the button, and recording goes on: taken
// for the whole desktop it would stop doing its work everywhere.
//
// Only a click, or Space or Return alone, starts recording: the button
// keeps the focus after a recording, and a chord pressed to try the new
// shortcut (Ctrl+Alt+Space) must not press it. Recording also ends when
// the control is hidden (its tab left, its window closed): a key typed
// later elsewhere must not rebind the shortcut. Main thread.
#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;
class QPushButton;

namespace ferrow::app {

class AppSettings;
class ErrorLine;
class KeyGrabber;

class HotKeyRecorder final : public QWidget {
  Q_OBJECT

 public:
  // `settings`, and `grabber` when given (the one Ferrow's shortcuts are
  // grabbed with), must outlive the recorder. `beep` sounds the desktop's bell.
  HotKeyRecorder(AppSettings& settings, KeyGrabber* grabber, std::function<void()> beep,
                 QWidget* parent = nullptr);
  ~HotKeyRecorder() override;

  bool recording() const { return recording_; }
  // Shows "unavailable" beside the shortcut: the system did not take it.
  void showUnavailable(bool unavailable);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void start();
  void stop();
  void showTitle();
  void keyPressed(const QKeyEvent& key);
  // Whether a key event meant for the idle button is one that starts
  // recording (true), one the button must not see (consumed), or neither.
  bool buttonKey(QEvent* event);
  void showRefusal(const QString& reason);

  AppSettings& settings_;
  KeyGrabber* const grabber_;
  const std::function<void()> beep_;
  QPushButton* button_;
  ErrorLine* unavailable_;
  ErrorLine* refusal_;  // why the last chord pressed while recording was refused
  bool recording_ = false;
};

}  // namespace ferrow::app
