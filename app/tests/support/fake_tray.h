// A tray for tests: present or not as the test says, and keeping what it was
// given to show.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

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
  void whenKnown(std::function<void()> then) override {
    if (known) {
      then();
    } else {
      waiting_.push_back(std::move(then));
    }
  }
  // The desktop's first answer arrives.
  void answer() {
    known = true;
    for (auto& then : std::exchange(waiting_, {})) then();
  }
  // A tray comes (a panel started late) or goes, and says so.
  void change(bool now_present) {
    present = now_present;
    if (on_change_) on_change_();
  }

  bool present = true;  // whether the desktop has a tray now
  bool known = true;    // whether the desktop has answered
  QIcon icon;
  QString tool_tip;
  QMenu* menu = nullptr;

 private:
  std::function<void()> on_change_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace ferrow::app::testing
