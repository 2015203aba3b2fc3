/*
 * Turns a key press into a stored shortcut. A click or key on the button calls start(), which
 * makes the recorder an event filter of the whole application and suspends the grabber; from there
 * eventFilter hands key presses to keyPressed, which cancels, ignores, refuses or writes to the
 * settings. stop() undoes what start() did, and is reached by Escape, a recorded chord, another
 * click, hiding and destruction. `recording_` guards both, so suspend and resume stay paired.
 */
#include "app/settings/hot_key_recorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "app/platform/key_grabber.h"
#include "app/settings/form.h"
#include "app/shell/app_settings.h"
#include "app/shell/error_line.h"
#include "app/shell/hot_key_config.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

constexpr uint32_t kEscapePosition = 53;

constexpr Qt::KeyboardModifiers kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

enum class Use { kFerrowWindows, kEditing };

struct ReservedChord {
  int key;  // a Qt::Key, as the layout in use names it
  Qt::KeyboardModifiers modifiers;
  Use use;
};

// Taken for the whole desktop, these would open the launcher instead of
// doing their work in every application.
const ReservedChord kReserved[] = {
    {Qt::Key_W, Qt::ControlModifier, Use::kFerrowWindows},      // Close
    {Qt::Key_Q, Qt::ControlModifier, Use::kFerrowWindows},      // Quit
    {Qt::Key_H, Qt::ControlModifier, Use::kFerrowWindows},      // Hide
    {Qt::Key_M, Qt::ControlModifier, Use::kFerrowWindows},      // Minimize
    {Qt::Key_Comma, Qt::ControlModifier, Use::kFerrowWindows},  // Settings
    {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, Use::kFerrowWindows},  // Help
    {Qt::Key_A, Qt::ControlModifier, Use::kEditing},
    {Qt::Key_C, Qt::ControlModifier, Use::kEditing},
    {Qt::Key_V, Qt::ControlModifier, Use::kEditing},
    {Qt::Key_X, Qt::ControlModifier, Use::kEditing},
    {Qt::Key_Z, Qt::ControlModifier, Use::kEditing},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, Use::kEditing},  // Redo
    {Qt::Key_Y, Qt::ControlModifier, Use::kEditing},
};

// The modifiers must match exactly: Ctrl+C is found, Ctrl+Alt+C is not and may be recorded. The
// key is compared as the layout names it, though what gets stored is its position.
std::optional<Use> reservedUse(const QKeyEvent& key) {
  const Qt::KeyboardModifiers held = key.modifiers() & kHeld;
  for (const ReservedChord& reserved : kReserved) {
    if (reserved.key == key.key() && reserved.modifiers == held) return reserved.use;
  }
  return std::nullopt;
}

// Keys pressed on the way to a chord. With Ctrl held, the press of Shift already carries a
// modifier, and without this test it could be recorded as the shortcut.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
      return true;
    default:
      return false;
  }
}

}  // namespace

HotKeyRecorder::HotKeyRecorder(AppSettings& settings, KeyGrabber* grabber, std::function<void()> beep,
                               QWidget* parent)
    : QWidget(parent), settings_(settings), grabber_(grabber), beep_(std::move(beep)) {
  auto* label = makeText(localized("Shortcut"), this);  // made first: screen readers take the order of making
  unavailable_ = new ErrorLine(localized("unavailable"), this);
  unavailable_->setObjectName("shortcutUnavailable");
  unavailable_->setVisible(false);
  button_ = new QPushButton(this);
  button_->setObjectName("shortcut");
  button_->installEventFilter(this);
  refusal_ = new ErrorLine({}, this);
  refusal_->setObjectName("shortcutRefused");
  refusal_->setVisible(false);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addStretch(1);
  row->addWidget(unavailable_);
  row->addWidget(button_);
  rows->addLayout(row);
  rows->addWidget(refusal_);
  showTitle();

  // A click during recording cancels it: the filter takes keys and lets mouse events through.
  connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
  connect(&settings, &AppSettings::hotKeyCodeChanged, this, &HotKeyRecorder::showTitle);
  connect(&settings, &AppSettings::hotKeyModifiersChanged, this, &HotKeyRecorder::showTitle);
}

// Ends a recording cut short, so that the grabber does not stay suspended. The child widgets
// stop() writes to still exist here, as the base destructor deletes them later.
HotKeyRecorder::~HotKeyRecorder() { stop(); }

void HotKeyRecorder::start() {
  if (recording_) return;
  recording_ = true;
  qApp->installEventFilter(this);
  if (grabber_) grabber_->suspend();
  showTitle();
}

// The flag falls first, because showTitle reads it. Called from keyPressed, this removes the
// filter while it is running, which Qt allows.
void HotKeyRecorder::stop() {
  if (!recording_) return;
  recording_ = false;
  showRefusal({});
  qApp->removeEventFilter(this);
  if (grabber_) grabber_->resume();
  showTitle();
}

void HotKeyRecorder::showUnavailable(bool unavailable) {
  unavailable_->setVisible(unavailable);
  showTitle();
}

// isHidden() asks for the mark's own flag. isVisible() would also be false while the tab or window
// is not shown, and the name would then leave out "unavailable".
void HotKeyRecorder::showTitle() {
  button_->setText(recording_ ? localized("Press the shortcut… (Esc cancels)")
                              : HotKeyConfig{settings_.hotKeyCode(), settings_.hotKeyModifiers()}.displayString());
  // The keys alone would not say what the button sets, nor that they do
  // not work.
  button_->setAccessibleName((unavailable_->isHidden() || recording_ ? localized("Shortcut: %1")
                                                                     : localized("Shortcut: %1, unavailable"))
                                 .arg(button_->text()));
}

void HotKeyRecorder::hideEvent(QHideEvent* event) {
  stop();
  QWidget::hideEvent(event);
}

// Space alone is left to the button, whose own click starts recording. Return alone starts it
// here, and repeats of a held Return are swallowed without starting.
bool HotKeyRecorder::buttonKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  const bool alone = (key.modifiers() & kHeld) == Qt::NoModifier;
  switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      return !alone;  // alone, the button presses itself
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!alone) return false;
      if (!key.isAutoRepeat()) start();
      return true;
    default:
      return false;
  }
}

void HotKeyRecorder::showRefusal(const QString& reason) {
  refusal_->setText(reason);
  refusal_->setVisible(!reason.isEmpty());
}

// While recording, the filter sits on both the application and the button. Qt asks the
// application's filters first, and a true answer ends delivery, so a press is handled once.
bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (!recording_) {
    if (watched == button_ && buttonKey(event)) return true;
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // no shortcut fires: the press comes as a key press
      return true;
    case QEvent::KeyPress:
      keyPressed(static_cast<const QKeyEvent&>(*event));
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

// Escape is judged by position before the modifiers are looked at, so it cancels with them too. A
// key without a position gives an empty optional, which does not equal the Escape position and so
// does not cancel.
void HotKeyRecorder::keyPressed(const QKeyEvent& key) {
  const auto position = positionForXKeyCode(key.nativeScanCode());
  if (position == kEscapePosition) {
    stop();
    return;
  }
  if (isModifierKey(key.key())) return;
  const uint32_t mask = HotKeyConfig::carbonModifiers(key.modifiers());
  if (mask == 0 || !position) {
    if (beep_) beep_();
    return;
  }
  // Recording goes on, and the reason stays up until another refusal replaces it or stop() clears
  // it.
  if (const auto use = reservedUse(key)) {
    const QString chord = HotKeyConfig{*position, mask}.displayString();
    showRefusal((*use == Use::kEditing ? localized("%1 is used for editing in every application. Press another.")
                                       : localized("%1 is a shortcut of Ferrow's own windows. Press another."))
                    .arg(chord));
    return;
  }
  // Both writes come before stop(), while the grabber is still suspended, and the title keeps its
  // prompt through the moment when the new key stands beside the old modifiers.
  settings_.setHotKeyCode(*position);
  settings_.setHotKeyModifiers(mask);
  stop();
}

}  // namespace ferrow::app
