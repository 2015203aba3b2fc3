/*
 * Looks a text up through QCoreApplication::translate(), a QString first turned into UTF-8 bytes.
 */
#include "app/shell/localized.h"

#include <QCoreApplication>

namespace ferrow::app {

QString localized(const char* english) { return QCoreApplication::translate(kTranslationContext, english); }

QString localized(const QString& english) { return localized(english.toUtf8().constData()); }

}  // namespace ferrow::app
