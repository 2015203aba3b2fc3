// Whether the computer runs on battery power. The Linux reader looks at the
// power supplies the kernel lists under a folder (/sys/class/power_supply;
// tests give a fixture): on battery means no "Mains" or "USB" supply is
// online and a system battery (scope not "Device", so not a mouse's) is
// discharging. A UPS never counts; no data means not on battery.
#pragma once

#include <string>

namespace ferrow::app {

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  virtual bool onBattery() = 0;
};

class SysfsPowerSource final : public PowerSource {
 public:
  explicit SysfsPowerSource(std::string root = "/sys/class/power_supply") : root_(std::move(root)) {}
  bool onBattery() override;

 private:
  std::string root_;
};

}  // namespace ferrow::app
