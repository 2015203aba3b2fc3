// A read-only text that wraps at word boundaries and, where one word is
// wider than the line, inside it: a long path with no break opportunity
// takes several lines instead of widening the window. As tall as its lines
// at the width it gets; no frame, no scroll bars, no background of its own.
// Selectable with the mouse, and what is copied is the text as given.
//
// QLabel wraps only between words, so such a path sets its minimum width.
// Main thread.
#pragma once

#include <QTextEdit>

namespace ferrow::app {

class WrappingText final : public QTextEdit {
  Q_OBJECT

 public:
  explicit WrappingText(const QString& text, QWidget* parent = nullptr);

  QString text() const { return toPlainText(); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace ferrow::app
