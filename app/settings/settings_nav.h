// Which tab of the settings window is selected: shared by the window's tab
// bar and whoever opens the window on a given tab. Not kept across runs:
// every launch starts on "general". Main thread.
#pragma once

#include <QString>
#include <QStringList>

#include "app/platform/published.h"

namespace ferrow::app {

class SettingsNav {
 public:
  // The five tabs' identifiers, in the window's order.
  static const QStringList& tabs();

  // The application's, made on first use.
  static SettingsNav& shared();

  const QString& tab() const { return tab_.get(); }
  // Selects `tab`; an identifier that is none of the five keeps the
  // current tab.
  void setTab(const QString& tab);
  [[nodiscard]] Subscription observe(Published<QString>::Observer observer) {
    return tab_.observe(std::move(observer));
  }

 private:
  Published<QString> tab_{QStringLiteral("general")};
};

}  // namespace ferrow::app
