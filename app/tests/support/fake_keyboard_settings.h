// KeyboardSettings that counts how often it was opened.
#pragma once

#include "app/platform/keyboard_settings.h"

namespace ferrow::app::testing {

class FakeKeyboardSettings final : public KeyboardSettings {
 public:
  explicit FakeKeyboardSettings(bool available = true) : available_(available) {}
  bool available() const override { return available_; }
  void open() override { ++opened; }

  int opened = 0;

 private:
  bool available_;
};

}  // namespace ferrow::app::testing
