// A tray for tests: present or not as the test says, and keeping what it was
// given to show.
#pragma once

#include <QIcon>
#include <QString>

#include "app/platform/tray.h"

namespace ferrow::app::testing {

class FakeTray final : public Tray {
 public:
  bool available() const override { return present; }
  void install(const QIcon& shown, const QString& tip, QMenu* shown_menu) override {
    icon = shown;
    tool_tip = tip;
    menu = shown_menu;
  }

  bool present = true;  // whether the desktop has a tray now
  QIcon icon;
  QString tool_tip;
  QMenu* menu = nullptr;
};

}  // namespace ferrow::app::testing
