/*
 * Hands text to Qt's application-wide clipboard object, in its ordinary clipboard mode.
 */
#include "app/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ferrow::app {

void SystemClipboard::setText(const QString& text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace ferrow::app
