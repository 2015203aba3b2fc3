// Small pieces the launcher's widgets share: fonts sized in device-
// independent pixels and a colour at an opacity. Labels that never read
// their text as markup: plainLabel (app/windows/text_styles.h).
#pragma once

#include <QColor>
#include <QFont>

namespace ferrow::app {

QFont pixelFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal);
QColor withAlpha(QColor color, qreal alpha);

}  // namespace ferrow::app
