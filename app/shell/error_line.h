// A one-line error message with a warning sign before it, both in
// Brand.danger. The text comes from outside (an engine or system message) and
// is shown exactly as given: never looked up, never read as markup. Fonts
// are the caller's (setFont); the sign follows the font's height.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace ferrow::app {

class IconView;

class ErrorLine final : public QWidget {
  Q_OBJECT

 public:
  explicit ErrorLine(const QString& text = {}, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyPalette(const QPalette& palette);

  IconView* sign_;
  QLabel* label_;
  bool themeSign_;  // the icon theme has a warning sign; else ours, drawn in Brand.danger
};

}  // namespace ferrow::app
