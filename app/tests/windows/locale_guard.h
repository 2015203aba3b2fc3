// Runs a test under another locale, for Qt's formatting (the default QLocale)
// and for the C library's (setlocale), and puts both back afterwards. German
// comes from the locale the build made in the build tree (FERROW_TEST_LOCPATH),
// so no locale of the system is needed or changed.
#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include <QLocale>

namespace ferrow::app::testing {

class LocaleGuard {
 public:
  // `c_locale` may be empty to leave the C library's alone.
  LocaleGuard(const QLocale& qt_locale, const char* c_locale = "") : previous_qt_(QLocale()) {
    QLocale::setDefault(qt_locale);
    previous_c_ = std::setlocale(LC_ALL, nullptr);
    if (const char* path = std::getenv("LOCPATH")) previous_locpath_ = path;
    if (*c_locale != '\0') {
      ::setenv("LOCPATH", FERROW_TEST_LOCPATH, 1);
      c_ok_ = std::setlocale(LC_ALL, c_locale) != nullptr;
    }
  }
  ~LocaleGuard() {
    std::setlocale(LC_ALL, previous_c_.c_str());
    if (previous_locpath_) {
      ::setenv("LOCPATH", previous_locpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    QLocale::setDefault(previous_qt_);
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  // Whether the C library took the locale asked for.
  bool cLocaleSet() const { return c_ok_; }

 private:
  QLocale previous_qt_;
  std::string previous_c_;
  std::optional<std::string> previous_locpath_;
  bool c_ok_ = false;
};

inline QLocale americanEnglish() { return QLocale(QLocale::English, QLocale::UnitedStates); }
inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

}  // namespace ferrow::app::testing
