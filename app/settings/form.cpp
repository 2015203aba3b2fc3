#include "app/settings/form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

#include "app/shell/brand.h"
#include "app/shell/localized.h"

namespace ferrow::app {

FormPage::FormPage(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(16, 12, 16, 12);
  sections_->setSpacing(12);
  sections_->addStretch(1);
  setWidget(content_);  // takes ownership
}

void FormPage::bringIntoView(QWidget* child) {
  // A widget shown a moment ago has no place yet: the layout requests that
  // place it and then resize the content, and with it the scroll range, are
  // still queued, one hop after the other. They are handled now, in order.
  for (QObject* hop : std::initializer_list<QObject*>{content_, viewport(), this}) {
    QCoreApplication::sendPostedEvents(hop, QEvent::LayoutRequest);
  }
  ensureWidgetVisible(child);
}

QVBoxLayout* FormPage::addSection(const char* header) { return addSection(header ? localized(header) : QString()); }

QVBoxLayout* FormPage::addSection(const QString& header) {
  auto* section = new QGroupBox(header, content_);
  auto* rows = new QVBoxLayout(section);
  rows->setSpacing(8);
  sections_->insertWidget(sections_->count() - 1, section);  // above the stretch
  return rows;
}

QLabel* makeText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* makeCaption(const QString& text, QWidget* parent) {
  auto* label = makeText(text, parent);
  label->setWordWrap(true);
  label->setFont(Brand::captionFont(label->font()));
  tintSecondary(*label);
  return label;
}

QCheckBox* makeSwitch(const char* english, QWidget* parent) { return new QCheckBox(localized(english), parent); }

QPushButton* makeButton(const char* english, QWidget* parent) { return new QPushButton(localized(english), parent); }

void tint(QLabel& label, const QColor& color) { setTextColor(label, color); }

void tintSecondary(QLabel& label) {
  // The parent's palette: the label's own text colour is what this sets.
  QWidget* source = label.parentWidget() ? label.parentWidget() : &label;
  followPalette(*source, [label = QPointer<QLabel>(&label)](const QPalette& palette) {
    if (label) setTextColor(*label, Brand::secondaryText(palette));
  });
}

QColor goodGreen() { return QColor(0x28, 0xA7, 0x45); }
QColor warningOrange() { return QColor(0xE6, 0x7E, 0x22); }

}  // namespace ferrow::app
