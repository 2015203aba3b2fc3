// A LoginItem in memory. `failWith` makes the next changes fail with that
// text (the state stays); `needsApproval` makes registering succeed while
// the desktop still reports off, as when the user must approve it first.
#pragma once

#include <optional>

#include "app/platform/login_item.h"

namespace ferrow::app::testing {

class FakeLoginItem final : public LoginItem {
 public:
  bool enabled() const override { return enabled_; }
  std::optional<QString> setEnabled(bool on) override {
    ++changes;
    if (failWith) return failWith;
    enabled_ = on && !needsApproval;
    return std::nullopt;
  }

  void setState(bool on) { enabled_ = on; }

  std::optional<QString> failWith;
  bool needsApproval = false;
  int changes = 0;

 private:
  bool enabled_ = false;
};

}  // namespace ferrow::app::testing
