// AppSettings over an in-memory store, with its writes and change
// notifications counted: a control that writes on a programmatic update, or
// twice for one action, shows up in both counts.
#pragma once

#include <QSignalSpy>

#include "app/shell/app_settings.h"
#include "app/tests/support/fake_defaults_store.h"

namespace ferrow::app::testing {

struct SettingsFixture {
  FakeDefaultsStore store;
  AppSettings settings{store};
  QSignalSpy notices{&settings, &AppSettings::settingsChanged};

  int writes() const { return store.writes(); }
  // Forgets what was counted so far.
  void resetCounts() {
    notices.clear();
    base_writes = store.writes();
  }
  int newWrites() const { return store.writes() - base_writes; }

  int base_writes = 0;
};

}  // namespace ferrow::app::testing
