#include "app/settings/hot_key_recorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/platform/key_grabber.h"
#include "app/settings/form.h"
#include "app/shell/app_settings.h"
#include "app/shell/error_line.h"
#include "app/shell/hot_key_config.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

constexpr uint32_t kEscapePosition = 53;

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
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label);
  row->addStretch(1);
  row->addWidget(unavailable_);
  row->addWidget(button_);
  showTitle();

  connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
  connect(&settings, &AppSettings::hotKeyCodeChanged, this, &HotKeyRecorder::showTitle);
  connect(&settings, &AppSettings::hotKeyModifiersChanged, this, &HotKeyRecorder::showTitle);
}

HotKeyRecorder::~HotKeyRecorder() { stop(); }

void HotKeyRecorder::start() {
  if (recording_) return;
  recording_ = true;
  qApp->installEventFilter(this);
  if (grabber_) grabber_->suspend();
  showTitle();
}

void HotKeyRecorder::stop() {
  if (!recording_) return;
  recording_ = false;
  qApp->removeEventFilter(this);
  if (grabber_) grabber_->resume();
  showTitle();
}

void HotKeyRecorder::showUnavailable(bool unavailable) {
  unavailable_->setVisible(unavailable);
  showTitle();
}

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

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (!recording_) return QWidget::eventFilter(watched, event);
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
  settings_.setHotKeyCode(*position);
  settings_.setHotKeyModifiers(mask);
  stop();
}

}  // namespace ferrow::app
