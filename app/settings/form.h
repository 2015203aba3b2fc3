// What the settings tabs are made of: a scrolling page of titled sections
// (the grouped style), captions, and texts in a fixed tint. Texts given as
// `const char*` are English and shown in the user's language; QString texts
// are shown as they are. Main thread.
#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ferrow::app {

class FormPage final : public QScrollArea {
  Q_OBJECT

 public:
  explicit FormPage(QWidget* parent = nullptr);

  // A section at the end, under `header` (none: no header); its rows go
  // into the returned layout.
  QVBoxLayout* addSection(const char* header = nullptr);
  // The same under a header composed already.
  QVBoxLayout* addSection(const QString& header);
  // Holds the sections; the parent of their widgets.
  QWidget* content() const { return content_; }

  // Scrolls the page so that `child`, a widget of it, is in view; a widget
  // shown a moment ago is placed first.
  void bringIntoView(QWidget* child);

 private:
  QWidget* content_;
  QVBoxLayout* sections_;
};

// Caption font, secondary colour, wrapping onto as many lines as it needs.
QLabel* makeCaption(const QString& text, QWidget* parent);
// Plain text, never read as markup.
QLabel* makeText(const QString& text, QWidget* parent);
QCheckBox* makeSwitch(const char* english, QWidget* parent);
QPushButton* makeButton(const char* english, QWidget* parent);

// The text colour of `label`; and the secondary colour, following the
// palette of the label's parent (the label's own is what it sets).
void tint(QLabel& label, const QColor& color);
void tintSecondary(QLabel& label);

// The system's green and orange, for good news and warnings.
QColor goodGreen();
QColor warningOrange();

}  // namespace ferrow::app
