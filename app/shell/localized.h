// User-visible English texts are looked up in the translation table by
// their English text, all in one context. Product names and texts composed
// at run time are shown as they are.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace ferrow::app {

inline QString localized(const char* english) { return QCoreApplication::translate("Ferrow", english); }

}  // namespace ferrow::app
