// Texts the user reads in his language: looked up in the application's
// translations by their English text, in one context, and the English text
// itself when there is no translation. Texts from outside (paths, names,
// error messages) are never looked up.
#pragma once

#include <QString>

namespace ferrow::app {

inline constexpr char kTranslationContext[] = "Ferrow";

QString localized(const char* english);
QString localized(const QString& english);

}  // namespace ferrow::app
