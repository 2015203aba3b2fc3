// Heat, battery and idle as a test sets them. Read from any thread.
#pragma once

#include <atomic>
#include <optional>

#include "app/platform/idle_source.h"
#include "app/platform/power_source.h"
#include "app/platform/thermal_source.h"

namespace ferrow::app::testing {

class FakeThermal final : public ThermalSource {
 public:
  std::atomic<ThermalState> value{ThermalState::kNominal};
  ThermalState state() override { return value.load(); }
};

class FakePower final : public PowerSource {
 public:
  std::atomic<bool> battery{false};
  bool onBattery() override { return battery.load(); }
};

class FakeIdle final : public IdleSource {
 public:
  // Negative: unknown.
  std::atomic<double> seconds{-1};
  std::optional<double> secondsSinceInput() override {
    const double s = seconds.load();
    return s < 0 ? std::nullopt : std::optional<double>(s);
  }
};

}  // namespace ferrow::app::testing
