// Small pieces the launcher's widgets share: fonts sized in device-
// independent pixels, labels that never read their text as markup, and a
// colour at an opacity.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ferrow::app {

QFont pixelFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal);
// A label whose text is always plain: names, paths and excerpts come from
// the disk, and a label left to guess would render "<img …>" as HTML.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
QColor withAlpha(QColor color, qreal alpha);

}  // namespace ferrow::app
