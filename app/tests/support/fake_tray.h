// A tray for tests: present or not as the test says, and keeping what it was
// given to show.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>

#include "app/platform/tray.h"

namespace ferrow::app::testing {

class FakeTray final : public Tray {
 public:
  bool available() override { return present; }
  void install(const QIcon& shown, const QString& tip, QMenu* shown_menu) override {
    icon = shown;
    tool_tip = tip;
    menu = shown_menu;
  }
  void setOnChange(std::function<void()> changed) override { on_change_ = std::move(changed); }
  // A tray comes (a panel started late) or goes, and says so.
  void change(bool now_present) {
    present = now_present;
    if (on_change_) on_change_();
  }

  bool present = true;  // whether the desktop has a tray now
  QIcon icon;
  QString tool_tip;
  QMenu* menu = nullptr;

 private:
  std::function<void()> on_change_;
};

}  // namespace ferrow::app::testing
