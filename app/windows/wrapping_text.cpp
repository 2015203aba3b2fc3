#include "app/windows/wrapping_text.h"

#include <QTextDocument>
#include <QtMath>

#include <memory>

namespace ferrow::app {

WrappingText::WrappingText(const QString& text, QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setFocusPolicy(Qt::ClickFocus);  // Tab does not stop at every line of a list
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  viewport()->setAutoFillBackground(false);
  document()->setDocumentMargin(0);
  setPlainText(text);
}

int WrappingText::heightForWidth(int width) const {
  // A copy, so that asking leaves the shown layout as it is.
  const std::unique_ptr<QTextDocument> laid(document()->clone());
  laid->setTextWidth(qMax(1, width - 2 * frameWidth()));
  return qCeil(laid->size().height()) + 2 * frameWidth();
}

QSize WrappingText::sizeHint() const {
  const int width = qMax(this->width(), minimumSizeHint().width());
  return {width, heightForWidth(width)};
}

// Narrow enough never to widen what holds it; one line high.
QSize WrappingText::minimumSizeHint() const {
  return {4 * fontMetrics().averageCharWidth(), fontMetrics().lineSpacing() + 2 * frameWidth()};
}

void WrappingText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  if (heightForWidth(width()) != height()) updateGeometry();
}

}  // namespace ferrow::app
