/*
 * Holds the selected settings tab as one observable identifier; setTab() ignores any identifier
 * that tabs() does not list.
 */
#include "app/settings/settings_nav.h"

namespace ferrow::app {

const QStringList& SettingsNav::tabs() {
  static const QStringList kTabs = {"general", "locations", "performance", "spotlight", "privacy"};
  return kTabs;
}

SettingsNav& SettingsNav::shared() {
  static SettingsNav nav;
  return nav;
}

void SettingsNav::setTab(const QString& tab) {
  if (tabs().contains(tab)) tab_.set(tab);
}

}  // namespace ferrow::app
