/*
 * Sits on the application object for its whole lifetime and turns Quit events into calls of one
 * callback.
 */
#include "app/shell/qt_quit_filter.h"

#include <QCoreApplication>
#include <QEvent>

namespace ferrow::app {

QtQuitFilter::QtQuitFilter(std::function<void()> on_quit) : on_quit_(std::move(on_quit)) {
  QCoreApplication::instance()->installEventFilter(this);
}

QtQuitFilter::~QtQuitFilter() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QtQuitFilter::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees the events of other objects too, so both the receiver
  // and the type must match.
  if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
  if (on_quit_) on_quit_();
  return true;  // the quit path ends the process itself, or not
}

}  // namespace ferrow::app
